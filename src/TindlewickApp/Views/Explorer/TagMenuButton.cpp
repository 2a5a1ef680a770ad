/*
 * Shows a Tag as the face of a menu button and lays a focus mark over it. setLabel replaces the
 * Tag when the text changes and sizes the mark and the button to match. Both children let mouse
 * events through, so a press lands on the button itself.
 */
#include "Explorer/TagMenuButton.h"

#include "widgets/Painting.h"
#include "widgets/Tag.h"

#include <QPainter>

namespace {
// Lies over the Tag and draws the focus mark while the button has the focus.
class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* button) : QWidget(button) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!parentWidget()->hasFocus()) return;
        QPainter p(this);
        // Inset by 3.5 on each side: over an 80 by 24 Tag the mark's rectangle is 73 by 17.
        Painting::focusMark(p, QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 4);
    }
};
} // namespace

TagMenuButton::TagMenuButton(QWidget* parent) : QToolButton(parent), mark_(new FocusMark(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TagMenuButton::setLabel(const QString& text) {
    if (tag_ && tag_->text() == text) return;
    delete tag_;
    tag_ = new Tag(text, Ink::Name::paper, QStringLiteral("chevron.down"), this);
    tag_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tag_->move(0, 0);
    tag_->resize(tag_->sizeHint());
    // A child created after its parent is visible stays hidden until shown.
    tag_->show();
    mark_->resize(tag_->sizeHint());
    // The new Tag is stacked above its older siblings, so the mark has to be brought back on top.
    mark_->raise();
    setAccessibleName(text);
    setFixedSize(tag_->sizeHint());
    updateGeometry();
}

QString TagMenuButton::label() const { return tag_ ? tag_->text() : QString(); }

// Empty until the first setLabel.
QSize TagMenuButton::sizeHint() const { return tag_ ? tag_->sizeHint() : QSize(0, 0); }

// The Tag is the whole face: no button frame, no arrow.
void TagMenuButton::paintEvent(QPaintEvent*) {}

void TagMenuButton::focusInEvent(QFocusEvent* event) {
    QToolButton::focusInEvent(event);
    // The mark reads the button's focus only when it paints, so each focus change asks it to
    // repaint.
    mark_->update();
}

void TagMenuButton::focusOutEvent(QFocusEvent* event) {
    QToolButton::focusOutEvent(event);
    mark_->update();
}

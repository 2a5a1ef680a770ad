#include "Explorer/TagMenuButton.h"

#include "widgets/Painting.h"
#include "widgets/Tag.h"

#include <QPainter>

TagMenuButton::TagMenuButton(QWidget* parent) : QToolButton(parent) {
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
    // Drawn by the button, so the focus mark can lie over it.
    tag_->hide();
    update();
    setAccessibleName(text);
    setFixedSize(tag_->sizeHint());
    updateGeometry();
}

QString TagMenuButton::label() const { return tag_ ? tag_->text() : QString(); }

QSize TagMenuButton::sizeHint() const { return tag_ ? tag_->sizeHint() : QSize(0, 0); }

// The Tag is the whole face: no button frame, no arrow; the focus mark over it.
void TagMenuButton::paintEvent(QPaintEvent*) {
    if (!tag_) return;
    QPainter p(this);
    tag_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    if (hasFocus()) Painting::focusMark(p, QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 4);
}

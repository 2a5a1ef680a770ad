#include "Shell/SheetOverlay.h"

#include "core/Ink.h"
#include "widgets/Painting.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// The card's edge lies this far outside the sheet: the border and one pixel of the sheet's own colour, so a
// rounded corner of the calm look never cuts into the sheet.
int cardInset() { return int(std::ceil(SheetOverlay::border)) + 1; }
} // namespace

SheetOverlay::SheetOverlay(QDialog* sheet, QWidget* window, std::function<int()> attachAt, std::function<QRect()> area)
    : QWidget(window), sheet_(sheet), window_(window), attachAt_(std::move(attachAt)), area_(std::move(area)) {
    setObjectName(QStringLiteral("sheetOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The dialog becomes a child widget of the overlay: no window of its own, so no window manager places it.
    sheet_->setParent(this, Qt::Widget);
    ownCard_ = sheet_->property("drawsOwnCard").toBool();
    sheet_->setAutoFillBackground(!ownCard_);
    QPalette palette = sheet_->palette();
    palette.setColor(QPalette::Window, Painting::color(Ink::canvas()));
    sheet_->setPalette(palette);
    sheet_->installEventFilter(this);
    window_->installEventFilter(this);
    connect(sheet_, &QObject::destroyed, this, &QObject::deleteLater);
    connect(sheet_, &QDialog::finished, this, [this] {
        hide();
        deleteLater();
    });
    place();
    raise();
    show();
}

QRect SheetOverlay::sheetRect() const { return sheet_ ? sheet_->geometry() : QRect(); }

QRectF SheetOverlay::cardRect() const {
    if (ownCard_) return sheetRect();
    const int inset = ownCard_ ? 0 : cardInset();
    return QRectF(sheetRect()).adjusted(-inset, -inset, inset, inset);
}

void SheetOverlay::place() {
    if (!sheet_) return;
    const QRect area = area_();
    setGeometry(area);
    const int inset = ownCard_ ? 0 : cardInset();
    // The card's top edge on the bar's lower edge.
    const int top = std::max(0, attachAt_() - area.top()) + inset;
    const int room = std::max(0, height() - top - inset - int(shadow) - margin);
    const int sideRoom = std::max(0, width() - 2 * (margin + inset) - int(shadow));
    const QSize wish = sheet_->sizeHint().expandedTo(QSize(sheet_->minimumWidth(), 0));
    const int w = std::min({wish.width(), sheet_->maximumWidth(), sideRoom});
    // The height it asks for, and more where its lines need more at this width.
    int h = wish.height();
    if (sheet_->hasHeightForWidth()) h = std::max(h, sheet_->heightForWidth(w));
    h = std::min({h, sheet_->maximumHeight(), room});
    // The sheet takes exactly this room, even below what its contents ask for: they scroll inside.
    sheet_->setMinimumSize(0, 0);
    sheet_->setGeometry((width() - w) / 2, top, w, h);
    update();
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) place();
    if (watched == sheet_ && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

void SheetOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::black(), 0.32));
    if (!sheet_ || ownCard_) return;
    const QRectF card = cardRect();
    paintBrutalCard(p, card, Ink::Name::canvas, 0, border, shadow);
}

void SheetOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SheetOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

/*
 * Keeps the whole text for measuring and the tooltip, and shortens it afresh at each paint to the
 * width the layout gave.
 */
#include "Home/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setToolTip(text);
    // Ignored stops the text's full width from forcing the layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(20, fontMetrics().height()); }

QSize ElidedLabel::sizeHint() const {
    // A width of -1 means not yet measured. The text is set once, in the constructor, so only a
    // changed font makes the stored width stale.
    if (fullWidth_ < 0 || measuredFont_ != font()) {
        measuredFont_ = font();
        fullWidth_ = fontMetrics().horizontalAdvance(full_);
    }
    return QSize(fullWidth_, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

/*
 * Draws a symbol into a gap that leading spaces hold open in front of a button's text. The base
 * class is given the padded string and paints it; the override then works out where that string
 * begins and paints the symbol over the gap. label() and setLabel() strip and add the same
 * padding, so callers see only the words.
 */
#include "SymbolButton.h"

#include "ExplorerSymbols.h"
#include "core/ButtonLook.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// Spaces in front of the label that hold the symbol: an em and an en space.
const QString kRoom = QStringLiteral("\u2003\u2002");
} // namespace

SymbolButton::SymbolButton(QString symbol, const QString& label, InkRef fill, bool compact, QWidget* parent)
    : BrutalButton(kRoom + label, fill, std::nullopt, compact, parent), symbol_(std::move(symbol)) {}

QString SymbolButton::label() const { return text().mid(kRoom.size()); }

void SymbolButton::setLabel(const QString& label) {
    if (label == this->label()) return;
    setText(kRoom + label);
    updateGeometry();
}

void SymbolButton::paintEvent(QPaintEvent* event) {
    BrutalButton::paintEvent(event);
    const ButtonMetrics m = buttonMetrics(compact());
    const QFontMetricsF fm(Typeface::heavy(m.fontSize));
    // A press deeper than 1 still moves the face, up to 1.2 times the shadow. With a shadow of 4,
    // a depth of 0.5 slides it 2 pixels right and down.
    const double slide = m.shadow * std::clamp(pressDepth(), 0.0, 1.2);
    const QRectF face = QRectF(0, 0, width() - m.shadow, height() - m.shadow).translated(slide, slide);
    // Measured with the padding included, so this is where the gap starts, not the words.
    const double left = face.center().x() - fm.horizontalAdvance(text()) / 2;
    const double size = m.fontSize;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = Painting::color(labelColor(fill(), std::nullopt), labelOpacity(isEnabled()));
    ExplorerSymbols::paint(p, symbol_, QRectF(left, face.center().y() - size / 2, size, size), ink);
}

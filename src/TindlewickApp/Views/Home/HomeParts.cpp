/*
 * Builds the labels, cards and rows that the home screens are put together from. Both label makers
 * put their colour into the palette as WindowText, which is where ElidedLabel's painting reads it.
 * What they return has no parent yet, so the caller must place it in a layout or widget that takes
 * it over.
 */
#include "Home/HomeParts.h"

#include "Home/ElidedLabel.h"

#include "widgets/BrutalCard.h"
#include "widgets/MeasuredLabel.h"
#include "widgets/Painting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace HomeParts {

QColor black(double opacity) {
    return Painting::color(Ink::black(), opacity);
}

QLabel* label(const QString& text, const QFont& font, bool wrap, QColor color) {
    auto* l = new MeasuredLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color.isValid() ? color : black());
    l->setPalette(palette);
    return l;
}

Rgb over(Ink::Name name, double opacity) {
    const Rgb top = Ink::of(name), under = Ink::canvas();
    // A weighted mean per channel; the 0.5 makes the cast round to nearest. A channel of 200 at
    // 0.35 over 255 gives 70 + 165.75 + 0.5 = 236.25, stored as 236.
    auto mix = [opacity](uint8_t a, uint8_t b) { return uint8_t(a * opacity + b * (1 - opacity) + 0.5); };
    return Rgb{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b)};
}

BrutalCard* card(Rgb fill, double radius, double border, double shadow, int padding) {
    return new BrutalCard(fill, radius, border, shadow, padding);
}

BrutalCard* card(Ink::Name fill, double radius, double border, double shadow, int padding) {
    return new BrutalCard(fill, radius, border, shadow, padding);
}

QLabel* elidedLine(const QString& text, const QFont& font, QColor color) {
    auto* l = new ElidedLabel(text);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color.isValid() ? color : black());
    l->setPalette(palette);
    return l;
}

QHBoxLayout* row(QWidget* icon, QWidget* title, QWidget* detail) {
    // Texts that are not shortened wrap instead, so a narrow pane never pushes the buttons out of the card.
    for (QWidget* text : {title, detail})
        if (auto* l = qobject_cast<QLabel*>(text); l && !qobject_cast<ElidedLabel*>(l)) l->setWordWrap(true);
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    // The icon and the detail may be null and then leave no gap; the title is added
    // unconditionally, so it is required.
    if (icon) r->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(title);
    if (detail) texts->addWidget(detail);
    // The texts take the spare width, which pushes whatever the caller adds afterwards to the
    // right edge.
    r->addLayout(texts, 1);
    r->addSpacing(6);
    return r;
}

} // namespace HomeParts

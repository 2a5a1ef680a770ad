/*
 * Builds the card that explains a classification, and the same content as a list of strings. The
 * constructor lays out the badge row and the reason, then adds optional lines only where the
 * classification has a matched path or its rule has that detail. lines() tests the same conditions
 * in the same order and shares coveredBy, cleanedWith and quitFirst with it, so a new line has to
 * go into both to keep them equal.
 */
#include "Explorer/ClassificationBox.h"

#include "Common/RowLook.h"
#include "widgets/SymbolIcon.h"
#include "core/Looks.h"
#include "widgets/Painting.h"
#include "widgets/TierBadge.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The tint at 35 % over white.
Rgb faded(const Rgb& tint) {
    // The subtraction is done in int, so it may go below zero without wrapping. A channel of 0
    // gives 255 - 89.25 = 165.75, rounded to 166, and 255 stays 255, so the result fits a byte.
    const auto mix = [](uint8_t c) { return static_cast<uint8_t>(std::lround(255 + (c - 255) * 0.35)); };
    return Rgb{mix(tint.r), mix(tint.g), mix(tint.b)};
}

QLabel* plainLabel(const QString& text, const QFont& font, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wrap);
    // A single-line label ignores its text's width, so a long rule name cannot force the card
    // wider.
    label->setSizePolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Reads matchedPath without a test; callers check that it is set first.
QString coveredBy(const Classification& c) { return QStringLiteral("Covered by ") + RowLook::decoded(*c.matchedPath); }

QString cleanedWith(const Rule& r) {
    QStringList args;
    for (const std::string& a : r.cleanup.argv) args << QString::fromStdString(a);
    return QStringLiteral("Cleaned with `") + args.join(QLatin1Char(' ')) + QStringLiteral("`");
}

QString quitFirst(const Rule& r) {
    QStringList apps;
    for (const std::string& a : r.quitApps) apps << QString::fromStdString(a);
    return QStringLiteral("Quit ") + apps.join(QStringLiteral(", ")) + QStringLiteral(" first");
}

// A line that elides in the middle to its width.
class MiddleElided : public QLabel {
public:
    MiddleElided(const QString& text, const QFont& font, QWidget* parent) : QLabel(parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setFont(font);
        // The width must come from the layout and not from the text, because resizeEvent picks the
        // text from the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Shortens from full_ and not from the text now shown, so widening the label brings
        // characters back.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

} // namespace

QStringList ClassificationBox::lines(const Classification& c) {
    QStringList out;
    out << QString::fromStdString(c.reason);
    if (c.matchedPath) out << coveredBy(c);
    if (c.rule) {
        if (c.rule->sideEffect) out << QString::fromStdString(*c.rule->sideEffect);
        if (c.rule->cleanup.isCommand()) out << cleanedWith(*c.rule);
        if (!c.rule->quitApps.empty()) out << quitFirst(*c.rule);
    }
    return out;
}

ClassificationBox::ClassificationBox(const Classification& c, QWidget* parent)
    : BrutalCard(faded(Looks::tint(c).resolve()), 6, 2.5, 3, 10, parent), c_(c) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new TierBadge(c, this));
    // The name takes all the width beside the badge; without a rule the stretch does, which keeps
    // the badge at the left.
    if (c.rule) top->addWidget(plainLabel(QString::fromStdString(c.rule->name), Typeface::heavy(12), false, this), 1);
    else top->addStretch(1);
    column->addLayout(top);

    column->addWidget(plainLabel(QString::fromStdString(c.reason), Typeface::body(12), true, this));
    if (c.matchedPath) column->addWidget(new MiddleElided(coveredBy(c), Typeface::light(10), this));
    // The symbol sits on the text's first line, centred on its capitals, however many lines the text wraps
    // to; the text keeps to the top of its row rather than centring in any height the row is given.
    const auto symbolLine = [&](const QString& symbol, const QString& text) {
        constexpr int size = 11;
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        QLabel* label = plainLabel(text, Typeface::body(11), true, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QFontMetricsF metrics(label->font());
        // Distance from the top of the line to the middle of its capitals. With an ascent of 11
        // and a cap height of 8 it is 7, so the 11 pixel icon gets a top margin of 7 - 5.5 = 1.5,
        // rounded to 2.
        const double middle = metrics.ascent() - metrics.capHeight() / 2;
        auto* icon = new SymbolIcon(symbol, size, this);
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, std::max(0, int(std::lround(middle - size / 2.0))), 0, 0);
        holder->addWidget(icon);
        // Takes up the height of further text lines, so the icon stays beside the first.
        holder->addStretch(1);
        row->addLayout(holder);
        row->addWidget(label, 1, Qt::AlignTop);
        column->addLayout(row);
    };
    if (c.rule) {
        if (c.rule->sideEffect)
            symbolLine(QStringLiteral("exclamationmark.triangle.fill"), QString::fromStdString(*c.rule->sideEffect));
        if (c.rule->cleanup.isCommand()) symbolLine(QStringLiteral("terminal.fill"), cleanedWith(*c.rule));
        if (!c.rule->quitApps.empty()) symbolLine(QStringLiteral("power"), quitFirst(*c.rule));
    }
}

/*
 * Builds one window of sample controls, row by row, in the constructor. The helpers return labels
 * and layouts that have no parent yet; they get their owner when they are joined to the page
 * layout, which is installed on the gallery. After that, a click on the look switch flips the look
 * first and then rewrites the switch's caption from the new state. The canvas colour is looked up
 * at each paint, so the background follows the look as well.
 */
#include "KitGallery.h"

#include "core/FormatBytes.h"
#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/BreadcrumbFlowLayout.h"
#include "widgets/BreathingRing.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/BrutalCheck.h"
#include "widgets/LookSwitch.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/Symbols.h"
#include "widgets/Tag.h"
#include "widgets/TierBadge.h"
#include "widgets/TiltFrame.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Typeface::display(18));
    // QLabel otherwise guesses the format and would take markup in the text for rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Typeface::body(11));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Each symbol at two sizes in the look's black, sixteen to a row (the symbol gallery test shows them all
// at every size the screens use).
class SymbolStrip : public QWidget {
public:
    static constexpr int perRow = 16;
    QSize sizeHint() const override {
        // Rounds up, so a part-filled last row still gets its height: 48 names need 3 rows, 49
        // need 4, and an empty list needs none.
        const int rows = (int(Symbols::names().size()) + perRow - 1) / perRow;
        return QSize(perRow * 56, rows * 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        int i = 0;
        for (const QString& name : Symbols::names()) {
            // Both operations are on integers, before the conversion to double: symbol 17 has
            // column 1 and row 1, so its cell starts at (56, 40).
            const double x = (i % perRow) * 56, y = (i / perRow) * 40;
            // The large drawing ends at x + 28, the small one runs from x + 32 to x + 46, which
            // leaves 10 free before the next cell of 56.
            Symbols::paint(p, name, QRectF(x, y + 4, 28, 28), Painting::color(Ink::black()), QFont::Bold);
            Symbols::paint(p, name, QRectF(x + 32, y + 12, 14, 14), Painting::color(Ink::black()), QFont::Black);
            ++i;
        }
    }
};

// The widgets stay without a parent until the returned layout is added to one that belongs to a
// widget; Qt then reparents them. A row that is never added would leave them without an owner.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = 12) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignVCenter);
    // Takes the spare width, so the widgets stay together at the left.
    layout->addStretch(1);
    return layout;
}

Classification classified(SafetyTier tier, bool withRule) {
    Classification c;
    c.tier = tier;
    // The rule is default-constructed, so only its presence tells two samples of one tier apart,
    // as with the two protected_ badges.
    if (withRule) c.rule = std::make_shared<const Rule>();
    return c;
}

} // namespace

KitGallery::KitGallery(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Kit gallery"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 24);
    page->setSpacing(10);

    // Made without a caption, because updateSwitchText() is the one place that picks it from the
    // current look.
    lookSwitch_ = new BrutalButton(QString(), Ink::Name::black);
    connect(lookSwitch_, &QAbstractButton::clicked, this, [this] {
        // The look must change before the caption is chosen, since updateSwitchText() reads
        // Style::calm().
        LookSwitch::apply(!Style::calm());
        updateSwitchText();
    });
    updateSwitchText();
    page->addLayout(row({heading(QStringLiteral("Kit gallery")), lookSwitch_}));

    page->addWidget(heading(QStringLiteral("Buttons")));
    auto* pressed = new BrutalButton(QStringLiteral("Pressed"));
    pressed->setDown(true);
    auto* disabled = new BrutalButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    // std::nullopt fills the place where the blue sample below passes its text colour, so that the
    // last argument can ask for the compact form.
    auto* compactDisabled = new BrutalButton(QStringLiteral("Compact disabled"), Ink::Name::mint, std::nullopt, true);
    compactDisabled->setEnabled(false);
    // Kept in a member because the focus is given later, by focusSample(), when the window is
    // shown.
    focused_ = new BrutalButton(QStringLiteral("Focused"), Ink::Name::cyan);
    page->addLayout(row({new BrutalButton(QStringLiteral("Review and clean")), pressed, disabled, focused_,
                         new BrutalButton(QStringLiteral("On black"), Ink::Name::black),
                         new BrutalButton(QStringLiteral("Blue text"), Ink::Name::paper, InkRef(Ink::Name::blue))}));
    page->addLayout(row({new BrutalButton(QStringLiteral("Compact"), Ink::Name::mint, std::nullopt, true),
                         new BrutalButton(QStringLiteral("Compact orange"), Ink::Name::orange, std::nullopt, true),
                         compactDisabled}));
    auto* large = new BrutalButton(QStringLiteral("Scan my computer"));
    large->setScale(1.4);
    auto* medium = new BrutalButton(QStringLiteral("Scan my computer"));
    medium->setScale(1.2);
    page->addLayout(row({large, medium}));

    page->addWidget(heading(QStringLiteral("Checks, tags and badges")));
    page->addLayout(row({new BrutalCheck(false), new BrutalCheck(true), new Tag(QStringLiteral("Plain tag")),
                         new Tag(QStringLiteral("Lilac with a long text that is never cut"), Ink::Name::lilac),
                         new Tag(QStringLiteral("With icon"), Ink::Name::hover, QStringLiteral("checkmark"))}));
    page->addLayout(row({new TierBadge(classified(SafetyTier::safe, true)), new TierBadge(classified(SafetyTier::review, true)),
                         new TierBadge(classified(SafetyTier::protected_, true)),
                         new TierBadge(classified(SafetyTier::protected_, false))}));

    page->addWidget(heading(QStringLiteral("Striped bar and rings")));
    auto* bar = new StripedBar;
    // Sized by hand, since row() leaves the spare width to its stretch and not to the bar.
    bar->setFixedSize(600, 28);
    page->addLayout(row({bar}));
    auto ring = [](double progress, uint64_t free) {
        auto* r = new BreathingRing(progress, formatBytes(free));
        r->setFixedSize(140, 140);
        return r;
    };
    // Arc and text are independent numbers here. The progress values go past a full turn (1.3) and
    // down to 0, where a 2 % sliver still shows.
    page->addLayout(row({ring(1.3, 412'300'000'000ULL), ring(0.7, 61'500'000'000ULL), ring(0.2, 8'240'000'000ULL),
                         ring(0, 0), ring(1, 999'500)}));

    page->addWidget(heading(QStringLiteral("Cards")));
    // Corner radius, border width and shadow offset. The shadow takes its room from the card's own
    // size: with an offset of 7, a card of 107 × 67 has a face of 100 × 60.
    const double sets[][3] = {{8, 2.5, 3}, {4, 3, 4}, {0, 2.5, 3}, {6, 2.5, 3}, {0, 3, 7}, {6, 5, 8}, {0, 4, 12}};
    const Ink::Name fills[] = {Ink::Name::paper, Ink::Name::mint, Ink::Name::hover, Ink::Name::lilac,
                               Ink::Name::paper, Ink::Name::orange, Ink::Name::cyan};
    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    // One index reads both arrays, so a new card set needs a fill at the same place.
    for (size_t i = 0; i < std::size(sets); ++i) {
        auto* card = new BrutalCard(fills[i], sets[i][0], sets[i][1], sets[i][2], 10);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(0, 0, 0, 0);
        // Each arg() fills the lowest marker left and writes a double without trailing zeros, so
        // the first card reads "8 · 2.5 · 3".
        inside->addWidget(caption(QStringLiteral("%1 · %2 · %3").arg(sets[i][0]).arg(sets[i][1]).arg(sets[i][2])));
        card->setFixedWidth(96);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    page->addLayout(cards);

    auto* tilted = new BrutalCard(Ink::Name::pink, 8, 3, 4, 12);
    auto* tiltedInside = new QVBoxLayout(tilted);
    tiltedInside->setContentsMargins(0, 0, 0, 0);
    tiltedInside->addWidget(caption(QStringLiteral("Tilted -3°, live children")));
    tiltedInside->addWidget(new BrutalButton(QStringLiteral("Inside"), Ink::Name::paper, std::nullopt, true));

    auto* crumbs = new QWidget;
    // Gaps of 6 between crumbs and 4 between lines. At a width of 90, two crumbs of 40 take 86 and
    // a third, which would need 132, starts the next line.
    auto* flow = new BreadcrumbFlowLayout(6, 4, crumbs);
    for (const char* part : {"/", "home", "alice", "Projects", "tindlewick", "build", "screenshots", "kit"})
        flow->addWidget(new BrutalButton(QString::fromUtf8(part), Ink::Name::paper, std::nullopt, true));
    // The flow layout breaks its lines against this width.
    crumbs->setFixedWidth(330);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(24);
    auto* tiltColumn = new QVBoxLayout;
    tiltColumn->addWidget(heading(QStringLiteral("Tilt")));
    tiltColumn->addWidget(new TiltFrame(tilted, -3));
    // The three columns differ in height; a stretch at the foot of each keeps its content at the
    // top.
    tiltColumn->addStretch(1);
    auto* crumbColumn = new QVBoxLayout;
    crumbColumn->addWidget(heading(QStringLiteral("Crumbs")));
    crumbColumn->addWidget(crumbs);
    crumbColumn->addStretch(1);
    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->addWidget(heading(QStringLiteral("Symbols")));
    symbolColumn->addWidget(new SymbolStrip);
    symbolColumn->addStretch(1);
    lower->addLayout(tiltColumn);
    lower->addLayout(crumbColumn);
    lower->addLayout(symbolColumn);
    lower->addStretch(1);
    page->addLayout(lower);
    page->addStretch(1);
}

// If the window is not active yet, as may be the case right after show(), Qt remembers the button
// and gives it the focus on activation.
void KitGallery::focusSample() { focused_->setFocus(Qt::TabFocusReason); }

void KitGallery::updateSwitchText() {
    // The caption names the look a click leads to, not the one shown now.
    lookSwitch_->setText(Style::calm() ? QStringLiteral("Switch to lively look") : QStringLiteral("Switch to calm look"));
    // The two captions differ in length, so the layout has to ask for the size hint again.
    lookSwitch_->updateGeometry();
}

void KitGallery::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::canvas()));
}

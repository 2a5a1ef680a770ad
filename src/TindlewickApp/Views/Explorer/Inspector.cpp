/*
 * Shows the details of one entry and builds them anew whenever the model reports a change that
 * affects them. rebuild() replaces content_ with a header band, a rule and a scroll area holding
 * the path, the classification, the facts and the buttons. InspectorFacts supplies the fact texts
 * and decides which buttons apply; the code here does the layout and connects the presses. Each
 * button handler keeps its own copy of the path, id or entry taken during the rebuild, so a press
 * acts on the entry that was on display.
 */
#include "Explorer/Inspector.h"

#include "Explorer/ClassificationBox.h"
#include "Common/DesktopActions.h"
#include "widgets/HRule.h"
#include "Explorer/InspectorFacts.h"
#include "Model/AppModel.h"
#include "Model/LinuxWords.h"
#include "Common/RowLook.h"
#include "core/FormatBytes.h"
#include "core/Looks.h"
#include "widgets/BrutalButton.h"
#include "widgets/SymbolButton.h"
#include "widgets/TabularDigits.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* plain(const QString& text, const QFont& font, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(parent);
    // Keeps a file name that contains tags from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The band at the top: the name, shrinking to 70 % of its size before it is cut, and the size in digits of
// equal width, on the tint.
class InspectorHeaderBand : public QWidget {
public:
    InspectorHeaderBand(const QString& name, const QString& size, InkRef tint, QWidget* parent)
        : QWidget(parent), name_(name), size_(size), tint_(tint) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height comes from the full 24 size plus 6 above and 6 below, matching the insets in
        // paintEvent. Shrinking a long name therefore does not change the band's height.
        setFixedHeight(int(std::ceil(QFontMetricsF(Typeface::display(24)).height())) + 12);
        // The band paints its text itself, so assistive tools would find no name here without
        // this.
        setAccessibleName(name);
    }
    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Painting::color(tint_));
        p.setPen(Qt::black);
        const QRectF inner = QRectF(rect()).adjusted(12, 6, -12, -6);
        const QFont sizeFont = Typeface::display(24);
        const TabularDigits figures{QFontMetricsF(sizeFont)};
        const double sizeWidth = figures.width(size_);
        // The size always keeps its full width; the name gets what remains after a gap of 8.
        const double room = std::max(0.0, inner.width() - sizeWidth - 8);
        QFont nameFont = Typeface::display(24);
        const double natural = QFontMetricsF(nameFont).horizontalAdvance(name_);
        // A name 400 wide with room for 320 is scaled by 0.8, to size 19.2. With room for only 200
        // the factor 0.5 is raised to 0.7, giving size 16.8, and the elision below cuts the rest.
        if (natural > room && natural > 0) nameFont = Typeface::display(24 * std::max(0.7, room / natural));
        const QFontMetricsF nfm(nameFont);
        // Taken from the size's font, so a shrunken name still stands on the same baseline as the
        // figures.
        const double baseline = inner.top() + QFontMetricsF(sizeFont).ascent();
        p.setFont(nameFont);
        p.drawText(QPointF(inner.left(), baseline), nfm.elidedText(name_, Qt::ElideRight, room));
        p.setFont(sizeFont);
        figures.draw(p, size_, QPointF(inner.right() - sizeWidth, baseline));
    }

private:
    QString name_;
    QString size_;
    InkRef tint_;
};

} // namespace

Inspector::Inspector(AppModel& model, DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(desktop) {
    // It sits on the side pane's white card: white behind every part, in both looks.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Other fields leave the panel alone. That matters because a rebuild makes a new scroll area
    // and so loses the scroll position and any text selection.
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        case AppState::Field::selected:
        case AppState::Field::current:
        case AppState::Field::index:
        case AppState::Field::tiers:
        case AppState::Field::calm: rebuild(); break;
        default: break;
        }
    });
    // The first build; the signal only covers later changes.
    rebuild();
}

std::optional<EntryInfo> Inspector::entry() const {
    const AppState& s = model_.state();
    return s.selected ? s.selected : s.current;
}

std::string Inspector::pathOf(const EntryInfo& e) const {
    const auto& index = model_.state().index;
    return index ? index->path(e.id) : e.name;
}

QString Inspector::typeText(const EntryInfo& entry) { return InspectorFacts::typeText(entry); }

void Inspector::row(QGridLayout* grid, const QString& label, const QString& value) {
    QWidget* parent = grid->parentWidget();
    auto* l = plain(label, Typeface::light(11), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* v = plain(value, Typeface::body(12), parent, true);
    v->setWordWrap(true);
    // Names the value after its row, such as fact:Type, so that it can be looked up among the
    // children.
    v->setObjectName(QStringLiteral("fact:") + label);
    // Each row adds two widgets, so half the count is the next free row: with 6 widgets in the
    // grid it is row 3. Adding a single widget to this grid elsewhere would break the count.
    const int r = grid->count() / 2;
    grid->addWidget(l, r, 0);
    grid->addWidget(v, r, 1);
}

void Inspector::rebuild() {
    // A rebuild can be set off by a press on a button inside content_, as when Open navigates. The
    // old widget is therefore taken out and hidden at once but deleted only later, when the button
    // has finished delivering its signal.
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const std::optional<EntryInfo> e = entry();
    // Neither a selection nor a current folder: the message fills the panel, and the code below
    // may rely on an entry being present.
    if (!e) {
        auto* pick = plain(QStringLiteral("Pick something"), Typeface::display(24), content_);
        pick->setAlignment(Qt::AlignCenter);
        column->addWidget(pick, 1);
        return;
    }
    const AppState& s = model_.state();
    const std::optional<Classification> c = model_.classificationOf(*e);
    const std::string path = pathOf(*e);
    const std::string currentPath = s.current ? pathOf(*s.current) : std::string();

    // An entry without a classification gets a lilac band, and further down no classification box.
    column->addWidget(new InspectorHeaderBand(InspectorFacts::title(*e), formatBytes(e->totalAlloc),
                                     c ? RowLook::iconColor(c) : InkRef(Ink::Name::lilac), content_));
    column->addWidget(new HRule(content_));

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes to the actions inside.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Makes the body follow the viewport's width, so the wrapping labels break their lines there;
    // there is no horizontal scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto* pathLabel = plain(RowLook::decoded(path), Typeface::light(10), body, true);
    pathLabel->setWordWrap(true);
    pathLabel->setObjectName(QStringLiteral("path"));
    stack->addWidget(pathLabel);
    if (c) stack->addWidget(new ClassificationBox(*c, body));

    auto* gridHolder = new QWidget(body);
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    // Rows arrive in display order with their conditions already applied, so each is added as it
    // comes.
    for (const auto& [label, value] : InspectorFacts::rows(*e, path, s.current, currentPath)) row(grid, label, value);
    grid->setColumnStretch(1, 1);
    stack->addWidget(gridHolder);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 6);
    buttons->setSpacing(8);
    // Without an index the path is a bare name, so both path buttons stay visible but disabled.
    const bool pathActions = InspectorFacts::pathActionsEnabled(path);
    auto* reveal = new BrutalButton(QString::fromUtf8(LinuxWords::forText("Show in Finder")), Ink::Name::paper,
                                    std::nullopt, true, body);
    reveal->setEnabled(pathActions);
    connect(reveal, &QAbstractButton::clicked, this, [this, path] { desktop_.reveal(path); });
    buttons->addWidget(reveal);
    auto* copy = new BrutalButton(QStringLiteral("Copy path"), Ink::Name::paper, std::nullopt, true, body);
    copy->setEnabled(pathActions);
    connect(copy, &QAbstractButton::clicked, this, [this, path] { desktop_.copyText(RowLook::decoded(path)); });
    buttons->addWidget(copy);
    if (InspectorFacts::offersOpen(*e, s.current)) {
        auto* open = new BrutalButton(QStringLiteral("Open"), Ink::Name::blue, std::nullopt, true, body);
        // Only the id is kept; the model resolves it when the button is pressed.
        const int64_t id = e->id;
        connect(open, &QAbstractButton::clicked, this, [this, id] { model_.navigateTo(id); });
        buttons->addWidget(open);
    }
    if (InspectorFacts::offersCleanup(*e)) {
        auto* clean = new SymbolButton(QStringLiteral("trash.fill"), 10, Ink::Name::red, true, body);
        clean->setLabel(QStringLiteral("Clean up…"));
        // A copy, because e is local to this rebuild and gone by the time of the press.
        const EntryInfo target = *e;
        connect(clean, &QAbstractButton::clicked, this, [this, target] { emit cleanupRequested(target); });
        buttons->addWidget(clean);
    }
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Keeps the contents at the top when they are shorter than the viewport.
    stack->addStretch(1);
    // Comes after the body's layout is set, as QScrollArea requires, and hands ownership of the
    // body to the scroll area.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

#include "Home/HomeView.h"

#include "Common/DesktopActions.h"
#include "Home/HomeParts.h"
#include "Home/LevelBar.h"
#include "Home/ShortcutTexts.h"
#include "widgets/SymbolButton.h"
#include "Home/SymbolTile.h"

#include "Model/AppModel.h"
#include "Common/Words.h"
#include "core/LogCategories.h"
#include "core/Style.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"
#include "widgets/BreathingRing.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"
#include "widgets/Tween.h"
#include "widgets/DigitsLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace HomeParts;
using Section = HomePlan::Section;

namespace {

// The outer margin of a card equals its shadow; BrutalCard reserves it itself.
QVBoxLayout* column(QWidget* owner, int spacing = 8) {
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QLabel* header(const QString& text) { return label(text, Typeface::display(20)); }

DigitsLabel* sizeFigure(const QString& text) {
    auto* l = new DigitsLabel(text);
    l->setFont(Typeface::heavy(13));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

BrutalButton* compactButton(const QString& text, Ink::Name fill) {
    return new BrutalButton(text, fill, std::nullopt, true);
}

SymbolButton* cleanButton(const QString& text, bool compact) {
    auto* b = new SymbolButton(QStringLiteral("trash.fill"), 12, Ink::Name::red, compact);
    b->setLabel(text);
    return b;
}

// A needs-your-call row takes a click anywhere on it, its margins included.
class ClickableCard : public BrutalCard {
public:
    using BrutalCard::BrutalCard;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) onClick();
        BrutalCard::mousePressEvent(event);
    }
};

} // namespace

HomeView::HomeView(AppModel& model, DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(desktop), home_(UserFolders::canonicalHome()), scroll_(new QScrollArea) {
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes to the controls inside, and the area follows them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* l = column(this, 0);
    l->addWidget(scroll_);
    scroll_->viewport()->installEventFilter(this);
    // A refresh of the model announces several members at once: the screen answers them all with one new plan,
    // once the announcements are done.
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        using F = AppState::Field;
        if (f == F::progress || f == F::searchHits || f == F::searchText || f == F::children || f == F::tiers) return;
        if (f == F::scrollToNeedsCall) scrollKey_.reset();
        // Shown but not yet painted (the window's first frame is on its way): answered at once, so that
        // frame shows what came (the start analyses' results) instead of the next one.
        if (column_ && !painted_) {
            answerChanges();
            return;
        }
        if (refreshPending_) return;
        refreshPending_ = true;
        QMetaObject::invokeMethod(this, &HomeView::answerChanges, Qt::QueuedConnection);
    });
    waitingForFirstFrame_ = model_.analysesHeld();
    if (waitingForFirstFrame_) {
        connect(&model_, &AppModel::analysesReleased, this, [this] {
            if (!std::exchange(waitingForFirstFrame_, false)) return;
            // As when first shown: a scroll request made meanwhile is answered now.
            scrollKey_.reset();
            answerChanges();
        });
    }
    refresh();
}

void HomeView::answerChanges() {
    refreshPending_ = false;
    refresh();
    if (waitingForFirstFrame_ || !isVisible()) return;
    // The scroll request is looked at again when it changes, when the report comes or goes, and when the
    // number of items needing a decision changes.
    const std::pair<bool, size_t> key{model_.state().report.has_value(), plan_.needsCall.size()};
    if (scrollKey_ == key) return;
    scrollKey_ = key;
    scrollIfAsked();
}

void HomeView::setHome(std::string home) {
    home_ = std::move(home);
    refresh();
}

HomePlan HomeView::makePlan() const {
    const AppState& s = model_.state();
    HomePlan::Inputs in{s, model_.isCritical(), model_.breathingRoom(), model_.needsYourCall(), model_.quests(),
                        HotKeyCombo::defaultCombo, home_, ShortcutTexts::waylandSession()};
    if ((s.onboarded && !s.quickSweepOffered) || s.quickSweep == QuickSweepStatus::State::unavailable) {
        // Read on each build: the shortcut may have been recorded meanwhile.
        try {
            if (model_.sharedSuite()) in.combo = QuickSweepSettings(model_.sharedSuite()).combo();
        } catch (const std::exception& error) {
            qCWarning(lcHotkey) << "cannot read the shortcut:" << error.what();
            in.combo = HotKeyCombo::defaultCombo;
        }
    }
    return HomePlan::make(in);
}

void HomeView::refresh() {
    HomePlan next = makePlan();
    if (column_ && next == plan_) return;
    if (column_ && ring_) {
        // Only the ring's figures moved: follow them in place, keeping hover and scroll.
        HomePlan same = next;
        same.hero.ring = plan_.hero.ring;
        same.hero.free = plan_.hero.free;
        if (same == plan_) {
            plan_ = std::move(next);
            ring_->setProgress(plan_.hero.ring);
            ring_->setFree(plan_.hero.free);
            return;
        }
    }
    plan_ = std::move(next);
    // Nothing is built before the view is first shown: its column is made once, from what is known by then
    // (at the program's start, the analyses' results taken in while the window was made).
    if (!column_ && !isVisible()) return;
    rebuild();
}

void HomeView::rebuild() {
    ++builds_;
    const int scrolled = scroll_->verticalScrollBar()->value();
    laterParts_.clear();
    deferring_ = !painted_;
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(18);
    for (Section section : plan_.sections) {
        QWidget* part = nullptr;
        switch (section) {
        case Section::hero: part = hero(); break;
        case Section::quickSweepOffer: part = quickSweepOffer(); break;
        case Section::shortcutUnavailable: part = shortcutUnavailable(); break;
        case Section::emptyTrashRow: part = emptyTrashRow(); break;
        case Section::needsCallList: part = needsCallList(); break;
        case Section::biggestMineList: part = biggestMineList(); break;
        case Section::levelCard: part = levelCard(); break;
        case Section::questList: part = questList(); break;
        case Section::badgeRow: part = badgeRow(); break;
        }
        l->addWidget(part);
    }
    l->addStretch(1);
    // The old column may be handling the very click that changed the model: it goes once that is done.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    // The scroll area fills its widget with the window's canvas colour: the column lies on the card's white.
    content->setAutoFillBackground(false);
    column_ = content;
    scroll_->verticalScrollBar()->setValue(scrolled);
    deferring_ = false;
    // Laid out by now: what the viewport shows is made before the frame is painted.
    makeLaterParts(false);
}

void HomeView::later(QWidget* stand, QBoxLayout* box, std::function<std::vector<QWidget*>()> make) {
    laterParts_.push_back({stand, box, std::move(make)});
}

void HomeView::makeLaterParts(bool all) {
    if (!column_) return;
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    std::vector<LaterPart> kept;
    for (LaterPart& part : laterParts_) {
        if (!part.stand) continue;
        if (!all && part.stand->mapTo(column_, QPoint(0, 0)).y() >= bottom) {
            kept.push_back(std::move(part));
            continue;
        }
        const int at = part.box->indexOf(part.stand);
        const std::vector<QWidget*> made = part.make();
        for (size_t i = 0; i < made.size(); ++i) {
            part.box->insertWidget(at + int(i), made[i]);
            // Shown now, not when the event loop comes round: a frame about to be painted shows them.
            made[i]->show();
        }
        part.box->removeWidget(part.stand);
        delete part.stand;
        // The stand-in's place is theirs: only its own layout is laid out again.
        part.box->activate();
    }
    laterParts_ = std::move(kept);
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == scroll_->viewport()) {
        painted_ = true;
        watched->removeEventFilter(this);
        // The rest of the column once this frame is on screen.
        if (!laterParts_.empty()) QTimer::singleShot(0, this, [this] { makeLaterParts(true); });
    }
    return QWidget::eventFilter(watched, event);
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!column_) {
        plan_ = makePlan();
        rebuild();
    }
    if (event->spontaneous() || waitingForFirstFrame_) return;
    scrollKey_ = std::pair<bool, size_t>{model_.state().report.has_value(), plan_.needsCall.size()};
    scrollIfAsked();
}

void HomeView::scrollIfAsked() {
    const AppState& s = model_.state();
    switch (HomePlan::scrollStep(s.scrollToNeedsCall, s.report.has_value(), plan_.needsCall.empty())) {
    case HomePlan::ScrollStep::nothing: return;
    case HomePlan::ScrollStep::clear: model_.setScrollToNeedsCall(false); return;
    case HomePlan::ScrollStep::scroll: break;
    }
    // The delayed scroll outlives a rebuild or the view itself: it finds the list when it fires, and clears
    // the request either way.
    model_.afterDelay(scrollDelay, [area = QPointer<QScrollArea>(scroll_), model = QPointer<AppModel>(&model_)] {
        if (area && area->widget())
            if (auto* list = area->widget()->findChild<QWidget*>(QStringLiteral("needsCall"))) {
                QScrollBar* bar = area->verticalScrollBar();
                auto* glide = new Tween(bar->value(), scrollGlide, Tween::Curve::easeInOut, bar);
                QObject::connect(glide, &AnimatedValue::changed, bar, [glide, bar] {
                    bar->setValue(int(std::lround(glide->value())));
                    if (!glide->moving()) glide->deleteLater();
                });
                glide->setTarget(std::min(list->mapTo(area->widget(), QPoint(0, 0)).y(), bar->maximum()));
            }
        if (model) model->setScrollToNeedsCall(false);
    });
}

QWidget* HomeView::hero() {
    const HomePlan::Hero& h = plan_.hero;
    BrutalCard* c = card(Ink::Name::paper, 8, 3, 4, 14);
    auto* r = new QHBoxLayout(c);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(18);
    // One ring for the screen's life: a rebuild moves it into the new card instead of sweeping up again.
    if (ring_) {
        ring_->setProgress(h.ring);
        ring_->setFree(h.free);
    } else {
        ring_ = new BreathingRing(h.ring, h.free);
        ring_->setFixedSize(104, 104);
    }
    r->addWidget(ring_, 0, Qt::AlignVCenter);
    ring_->show();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* title = label(h.title, Typeface::display(28), true);
    title->setObjectName(QStringLiteral("heroTitle"));
    texts->addWidget(title);
    if (h.kind == HomePlan::HeroCase::sizingUp) {
        auto* bar = new StripedBar;
        bar->setFixedHeight(14);
        texts->addWidget(bar);
    } else {
        texts->addWidget(label(h.line, Typeface::body(12), true));
    }
    if (!h.button.isEmpty()) {
        SymbolButton* button = cleanButton(h.button, false);
        button->setObjectName(QStringLiteral("heroButton"));
        connect(button, &QAbstractButton::clicked, this, [this] {
            model_.checkAllSafe();
            model_.beginCleanupOfChecked();
        });
        texts->addWidget(button, 0, Qt::AlignLeft);
    }
    r->addLayout(texts, 1);
    return c;
}

QWidget* HomeView::quickSweepOffer() {
    BrutalCard* c = card(Ink::Name::paper, 8, 2.5, 3, 10);
    c->setObjectName(QStringLiteral("quickSweepOffer"));
    auto* l = column(c);
    auto* icon = new SymbolTile(QStringLiteral("keyboard.fill"), 18, 15);
    QHBoxLayout* r = row(icon, label(plan_.offerTitle, Typeface::heavy(12)),
                         label(QStringLiteral("A small pie of safe cleanups, one shortcut away."), Typeface::light(11)));
    auto* no = compactButton(QStringLiteral("No thanks"), Ink::Name::paper);
    auto* on = compactButton(QStringLiteral("Turn on"), Ink::Name::mint);
    connect(no, &QAbstractButton::clicked, &model_, &AppModel::declineQuickSweepOffer);
    connect(on, &QAbstractButton::clicked, &model_, &AppModel::acceptQuickSweepOffer);
    r->addWidget(no);
    r->addWidget(on);
    l->addLayout(r);
    if (plan_.offerError) {
        auto* error = label(*plan_.offerError, Typeface::body(11), true, Painting::color(Ink::red()));
        error->setObjectName(QStringLiteral("offerError"));
        l->addWidget(error);
    }
    if (plan_.shortcutUnavailable) {
        // In the look's own text colour beside a warning sign: its red is too pale to read on the card.
        auto* sign = new SymbolTile(QStringLiteral("exclamationmark.triangle.fill"), 16, 14);
        auto* line = label(*plan_.shortcutUnavailable, Typeface::heavy(11), true);
        line->setObjectName(QStringLiteral("shortcutUnavailableLine"));
        auto* warning = new QHBoxLayout;
        warning->setSpacing(6);
        warning->addWidget(sign, 0, Qt::AlignTop);
        warning->addWidget(line, 1);
        l->addLayout(warning);
    }
    return c;
}

QWidget* HomeView::shortcutUnavailable() {
    BrutalCard* c = card(Ink::Name::paper, 8, 2.5, 3, 10);
    c->setObjectName(QStringLiteral("shortcutUnavailable"));
    auto* l = column(c);
    auto* detail = label(plan_.shortcutUnavailable.value_or(QString()), Typeface::body(11), true);
    detail->setObjectName(QStringLiteral("shortcutUnavailableLine"));
    l->addLayout(row(new SymbolTile(QStringLiteral("exclamationmark.triangle.fill"), 18, 15),
                     label(QStringLiteral("Quick Sweep shortcut unavailable"), Typeface::heavy(12)), detail));
    return c;
}

QWidget* HomeView::emptyTrashRow() {
    BrutalCard* c = card(Ink::Name::paper, 8, 2.5, 3, 10);
    c->setObjectName(QStringLiteral("emptyTrashRow"));
    auto* l = column(c);
    QHBoxLayout* r = row(new SymbolTile(QStringLiteral("trash.fill"), 18, 15),
                         label(QStringLiteral("Empty what Tindlewick moved to the Trash"), Typeface::heavy(12)),
                         label(plan_.trashDetail, Typeface::light(11)));
    auto* empty = compactButton(QStringLiteral("Empty"), Ink::Name::paper);
    connect(empty, &QAbstractButton::clicked, this, [this] { model_.setConfirmPurge(true); });
    r->addWidget(empty);
    l->addLayout(r);
    return c;
}

QWidget* HomeView::needsCallList() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("needsCall"));
    auto* l = column(section);
    l->addWidget(header(QStringLiteral("Bigger things that need your call")));
    const std::vector<Suggestion> suggestions = model_.needsYourCall();
    for (const HomePlan::NeedsCallRow& item : plan_.needsCall) {
        auto* c = new ClickableCard(over(Ink::Name::orange, item.selected ? 0.7 : 0.35), 8, 2.5, 3, 10);
        c->setToolTip(QStringLiteral("Click for details"));
        c->setProperty("entryId", qlonglong(item.id));
        const int64_t id = item.id;
        c->onClick = [this, id] { model_.select(id); };
        auto* inner = column(c);
        QHBoxLayout* r = row(nullptr, label(item.title, Typeface::heavy(12)), elidedLine(item.detail, Typeface::light(10)));
        r->addWidget(sizeFigure(item.size));
        SymbolButton* clean = cleanButton(QStringLiteral("Clean…"), true);
        std::optional<EntryInfo> entry;
        for (const Suggestion& s : suggestions)
            if (s.entry.id == id) entry = s.entry;
        connect(clean, &QAbstractButton::clicked, this, [this, entry] {
            if (entry) model_.beginCleanup({*entry});
        });
        r->addWidget(clean);
        inner->addLayout(r);
        l->addWidget(c);
    }
    return section;
}

QWidget* HomeView::biggestMineList() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("biggestMine"));
    auto* l = column(section);
    l->addWidget(header(QStringLiteral("Biggest files you made")));
    l->addWidget(label(QStringLiteral("Yours to keep or move. Tindlewick only shows these."), Typeface::light(11)));
    auto makeRow = [this](const HomePlan::BigFileRow& item) {
        BrutalCard* c = card(Ink::Name::paper, 8, 2.5, 3, 10);
        auto* inner = column(c);
        QHBoxLayout* r = row(nullptr, elidedLine(item.title, Typeface::heavy(12)), elidedLine(item.folder, Typeface::light(10)));
        r->addWidget(sizeFigure(item.size));
        auto* show = compactButton(words("Show in Finder"), Ink::Name::paper);
        connect(show, &QAbstractButton::clicked, this, [this, path = item.path] { desktop_.reveal(path); });
        r->addWidget(show);
        inner->addLayout(r);
        return c;
    };
    const size_t atOnce = deferring_ ? std::min(plan_.biggest.size(), biggestRowsAtOnce) : plan_.biggest.size();
    QWidget* last = nullptr;
    for (size_t i = 0; i < atOnce; ++i) l->addWidget(last = makeRow(plan_.biggest[i]));
    if (atOnce < plan_.biggest.size()) {
        // The rows are alike: the later ones take the height of the last one made, with the list's spacing.
        const int rows = int(plan_.biggest.size() - atOnce);
        auto* stand = new QWidget;
        stand->setFixedHeight(rows * last->sizeHint().height() + (rows - 1) * l->spacing());
        l->addWidget(stand);
        later(stand, l, [makeRow, rest = std::vector(plan_.biggest.begin() + long(atOnce), plan_.biggest.end())] {
            std::vector<QWidget*> made;
            for (const HomePlan::BigFileRow& item : rest) made.push_back(makeRow(item));
            return made;
        });
    }
    return section;
}

QWidget* HomeView::levelCard() {
    const HomePlan::LevelCard& level = plan_.level;
    BrutalCard* c = card(Ink::Name::paper, 8, 3, 4, 12);
    c->setObjectName(QStringLiteral("levelCard"));
    auto* l = column(c);
    auto* top = new QHBoxLayout;
    top->addWidget(label(level.level, Typeface::display(22)), 0, Qt::AlignBaseline);
    top->addWidget(label(level.name, Typeface::heavy(13)), 0, Qt::AlignBaseline);
    top->addStretch(1);
    auto* cleaned = new DigitsLabel(level.cleaned);
    cleaned->setFont(Typeface::light(11));
    cleaned->setObjectName(QStringLiteral("levelCleaned"));
    top->addWidget(cleaned, 0, Qt::AlignBaseline);
    l->addLayout(top);
    auto* bar = new LevelBar(level.progress);
    bar->setObjectName(QStringLiteral("levelBar"));
    l->addWidget(bar);
    if (level.next) l->addWidget(label(*level.next, Typeface::light(11), true));
    return c;
}

QWidget* HomeView::questList() {
    auto* section = new QWidget;
    auto* l = column(section);
    l->addWidget(header(QStringLiteral("Small wins")));
    if (plan_.quests.empty()) {
        BrutalCard* c = card(over(Ink::Name::mint, 0.5), 8, 2.5, 3, 12);
        auto* r = new QHBoxLayout(c);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(new SymbolTile(QStringLiteral("sparkles"), 16, 14));
        r->addWidget(label(QStringLiteral("All caught up. Nothing needs you."), Typeface::body(12)), 1);
        l->addWidget(c);
    }
    for (const HomePlan::QuestRow& quest : plan_.quests) {
        BrutalCard* c = card(Ink::Name::paper, 8, 2.5, 3, 10);
        auto* inner = column(c);
        auto* tile = new SymbolTile(quest.symbol, 30, 13);
        tile->setShape(SymbolTile::Shape::rounded, Ink::Name::cyan);
        QHBoxLayout* r = row(tile, label(quest.title, Typeface::heavy(12)), label(quest.detail, Typeface::light(11)));
        auto* go = compactButton(quest.button, Ink::Name::paper);
        connect(go, &QAbstractButton::clicked, this, [this, id = quest.id] {
            // The model's own card, fresh: its action belongs to the state of now.
            for (const Quest& q : model_.quests())
                if (q.id == id && q.action) return q.action();
        });
        r->addWidget(go);
        inner->addLayout(r);
        l->addWidget(c);
    }
    return section;
}

QWidget* HomeView::badgeRow() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("badgeRow"));
    auto* l = column(section);
    auto* top = new QHBoxLayout;
    top->addWidget(header(QStringLiteral("Badges")));
    top->addStretch(1);
    top->addWidget(label(plan_.badgeCount, Typeface::light(11)));
    l->addLayout(top);
    auto* r = new QHBoxLayout;
    r->setSpacing(10);
    constexpr int side = 38;
    auto tiles = [badges = plan_.badges] {
        std::vector<QWidget*> made;
        for (const HomePlan::BadgeItem& badge : badges) {
            auto* tile = new SymbolTile(badge.symbol, side, 15);
            tile->setShape(SymbolTile::Shape::circle, badge.earned ? Ink::Name::orange : Ink::Name::grey,
                           badge.earned ? 1 : 0.35);
            tile->setSymbolColor(QColor(0, 0, 0, badge.earned ? 255 : 89));
            tile->setToolTip(badge.tooltip);
            made.push_back(tile);
        }
        return made;
    };
    if (deferring_) {
        // The last part of the column: its tiles come once the first frame is on screen.
        auto* stand = new QWidget;
        stand->setFixedHeight(side);
        r->addWidget(stand);
        later(stand, r, tiles);
    } else {
        for (QWidget* tile : tiles()) r->addWidget(tile);
    }
    r->addStretch(1);
    l->addLayout(r);
    return section;
}

/*
 * Switches between a waiting page and a results page and keeps both in step with the model. The
 * buttons only call the model, and the widgets follow when it signals a change, so picks made in a
 * row and by a button take the same path. A report change rebuilds the list, a pick change updates
 * the action bar and repaints the rows concerned, and a selection change just refreshes the list.
 */
#include "Lists/SuggestionsView.h"

#include "Lists/CleanTexts.h"
#include "Model/AppModel.h"
#include "Lists/SectionedList.h"
#include "Lists/SectionedRowsModel.h"
#include "Lists/StatSticker.h"
#include "Lists/StripedPlaceholder.h"
#include "Lists/SuggestionRowsSource.h"
#include "core/FormatBytes.h"
#include "widgets/BrutalButton.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

SuggestionsView::SuggestionsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      source_(std::make_unique<SuggestionRowsSource>(model, SuggestionRowsSource::Kind::clean)),
      pages_(new QStackedLayout(this)),
      placeholder_(new StripedPlaceholder(QStringLiteral("Sizing things up"), QSize(200, 18))),
      content_(new QWidget), safe_(new StatSticker({}, QStringLiteral("safe to remove"), Ink::Name::mint, -2)),
      review_(new StatSticker({}, QStringLiteral("worth a look"), Ink::Name::orange, 1.5)),
      list_(new SectionedList),
      tickAll_(new BrutalButton(QStringLiteral("Tick all safe"), Ink::Name::mint, std::nullopt, true)),
      clear_(new BrutalButton(QStringLiteral("Clear"), Ink::Name::paper, std::nullopt, true)), picked_(new QLabel),
      cleanUp_(new BrutalButton(QStringLiteral("Clean up"), Ink::Name::pink, std::nullopt, true)) {
    auto* stickers = new QHBoxLayout;
    stickers->setContentsMargins(12 - 8, 9 - 8, 12, 9 - 8);  // the stickers keep 8 points of room for tilt
    // Negative on purpose: the facing margins of the two stickers already add up to 16, so a
    // spacing of -2 leaves a gap of 14 between the cards.
    stickers->setSpacing(14 - 16);
    stickers->addWidget(safe_, 0, Qt::AlignVCenter);
    stickers->addWidget(review_, 0, Qt::AlignVCenter);
    stickers->addStretch(1);

    picked_->setFont(Typeface::heavy(12));
    picked_->setTextFormat(Qt::PlainText);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(10, 10, 10, 10);
    actions->setSpacing(8);
    actions->addWidget(tickAll_, 0, Qt::AlignVCenter);
    actions->addWidget(clear_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(picked_, 0, Qt::AlignVCenter);
    actions->addWidget(cleanUp_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(stickers);
    column->addWidget(list_, 1);
    column->addLayout(actions);

    // Both pages were made without a parent; adding them to the stack makes them children of this
    // widget, which deletes them with itself.
    pages_->addWidget(placeholder_);
    pages_->addWidget(content_);
    // Must come before the first syncReport() below, which rebuilds the list from this source.
    list_->setSource(source_.get());

    connect(tickAll_, &QAbstractButton::clicked, this, [this] { model_.checkAllSafe(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.setChecked({}); });
    connect(cleanUp_, &QAbstractButton::clicked, this, [this] { model_.beginCleanupOfChecked(); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        case AppState::Field::report: syncReport(); break;
        case AppState::Field::checked: syncPicks(); repaintPicks(); break;
        case AppState::Field::selected: list_->refresh(); break;
        default: break;
        }
    });
    // The model may already hold a report, for which no change signal would come any more.
    syncReport();
}

// Members are destroyed before the QWidget base deletes its child widgets, so source_ is gone
// while the list still exists. Detaching it here keeps the list from holding a dangling pointer.
SuggestionsView::~SuggestionsView() {
    // The list reads the source while it goes away.
    list_->setSource(nullptr);
}

void SuggestionsView::syncReport() {
    const auto& report = model_.state().report;
    pages_->setCurrentWidget(report ? content_ : static_cast<QWidget*>(placeholder_));
    if (report) {
        safe_->setValue(formatBytes(report->safeBytes));
        review_->setValue(formatBytes(report->reviewBytes));
    }
    list_->rebuild();
    // The rebuild covers all rows, so the current picks become the baseline for the next
    // repaintPicks().
    shownChecked_ = model_.state().checked;
    syncPicks();
}

void SuggestionsView::repaintPicks() {
    constexpr size_t kFewChanges = 64;
    const std::set<int64_t>& now = model_.state().checked;
    std::vector<int64_t> changed;
    // Collects the ids found in just one of the two sets: {1, 4, 7} shown and {4, 7, 9} now give
    // {1, 9}. The algorithm needs sorted ranges, which std::set provides.
    std::set_symmetric_difference(shownChecked_.begin(), shownChecked_.end(), now.begin(), now.end(),
                                  std::back_inserter(changed));
    // One click can change a great many picks, and then a single refresh replaces the key list.
    // Exactly 64 changes still go by key.
    if (changed.size() > kFewChanges) {
        list_->refresh();
    } else {
        std::vector<std::string> keys;
        keys.reserve(changed.size());
        // Must match the keys the rows were built with: id 42 becomes "i:42".
        for (int64_t id : changed) keys.push_back(SectionedRowsModel::itemRowKey(std::to_string(id)));
        list_->refreshKeys(keys);
    }
    shownChecked_ = now;
}

void SuggestionsView::syncPicks() {
    const auto& report = model_.state().report;
    // Without a report an empty one takes its place, so the texts and button states come from the
    // same function in both cases.
    const CleanTexts::ActionBar bar = CleanTexts::actionBar(report ? *report : SuggestionReport{}, model_.state().checked);
    clear_->setEnabled(bar.clearEnabled);
    cleanUp_->setEnabled(bar.cleanEnabled);
    picked_->setText(bar.pickedText);
    picked_->setVisible(!bar.pickedText.isEmpty());
}

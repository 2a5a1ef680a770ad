#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>

class AppModel;
class BrutalButton;
class QLabel;
class QStackedLayout;
class SectionedList;
class StatSticker;
class StripedPlaceholder;
class SuggestionRowsSource;

// The Clean tab: "Sizing things up" until the report arrives; then the safe and review stickers, the
// suggestions under pinned group headers with their check boxes, and the action bar ("Tick all safe",
// "Clear", the picks, "Clean up"). Ticking repaints the rows on screen; only a new report rebuilds the list.
class SuggestionsView : public QWidget {
    Q_OBJECT
public:
    explicit SuggestionsView(AppModel& model, QWidget* parent = nullptr);
    ~SuggestionsView() override;

    StripedPlaceholder* placeholder() const { return placeholder_; }
    StatSticker* safeSticker() const { return safe_; }
    StatSticker* reviewSticker() const { return review_; }
    SectionedList* list() const { return list_; }
    BrutalButton* tickAllSafe() const { return tickAll_; }
    BrutalButton* clear() const { return clear_; }
    QLabel* pickedLabel() const { return picked_; }
    BrutalButton* cleanUp() const { return cleanUp_; }

private:
    void syncReport();
    void syncPicks();
    // Repaints the rows whose pick changed since the last call (all rows on screen when many did).
    void repaintPicks();

    AppModel& model_;
    std::unique_ptr<SuggestionRowsSource> source_;
    QStackedLayout* pages_;
    StripedPlaceholder* placeholder_;
    QWidget* content_;
    StatSticker* safe_;
    StatSticker* review_;
    SectionedList* list_;
    BrutalButton* tickAll_;
    BrutalButton* clear_;
    QLabel* picked_;
    BrutalButton* cleanUp_;
    std::set<int64_t> shownChecked_;  // the picks the rows on screen show
};

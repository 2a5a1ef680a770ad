#pragma once
#include <QWidget>

#include <memory>

class AppModel;
class BrutalButton;
class QLabel;
class QStackedLayout;
class SectionedList;
class StatSticker;
class StripedBar;
class TiltedNote;
class TwinRowsSource;

// The Twins tab: the introduction with "Find duplicates", or the striped bar and the search's stage while
// one runs; then the wasted total, "Search again" and the groups under pinned headers, with "No twins
// found" over an empty result.
class DuplicatesView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesView(AppModel& model, QWidget* parent = nullptr);
    ~DuplicatesView() override;

    QWidget* introduction() const { return intro_; }
    BrutalButton* findButton() const { return find_; }
    StripedBar* bar() const { return bar_; }
    QLabel* status() const { return status_; }
    StatSticker* sticker() const { return sticker_; }
    BrutalButton* searchAgain() const { return again_; }
    SectionedList* list() const { return list_; }
    TiltedNote* noTwins() const { return noTwins_; }

signals:
    // "Find duplicates" was pressed; the model's search is started through this.
    void findRequested();

private:
    void sync();

    AppModel& model_;
    std::unique_ptr<TwinRowsSource> source_;
    QStackedLayout* pages_;
    QWidget* intro_;
    BrutalButton* find_;
    StripedBar* bar_;
    QLabel* status_;
    QWidget* results_;
    StatSticker* sticker_;
    BrutalButton* again_;
    SectionedList* list_;
    TiltedNote* noTwins_;
};

#pragma once
#include <QWidget>

#include <memory>

class AppModel;
class QStackedLayout;
class SectionedList;
class StripedPlaceholder;
class SuggestionRowsSource;
class TiltedNote;

// The Old tab: "Dusting off old files" until the large old files arrive (each time that placeholder is put
// on screen the search is asked for; the model ignores the ask when a result exists); then the files as
// rows without boxes, with "Nothing dusty" over an empty result.
class OldFilesView : public QWidget {
    Q_OBJECT
public:
    explicit OldFilesView(AppModel& model, QWidget* parent = nullptr);
    ~OldFilesView() override;

    StripedPlaceholder* placeholder() const { return placeholder_; }
    SectionedList* list() const { return list_; }
    TiltedNote* nothingDusty() const { return nothing_; }

signals:
    // The placeholder came on screen; the model's search is asked for through this.
    void searchRequested();

private:
    void sync();

    AppModel& model_;
    std::unique_ptr<SuggestionRowsSource> source_;
    QStackedLayout* pages_;
    StripedPlaceholder* placeholder_;
    SectionedList* list_;
    TiltedNote* nothing_;
};

#pragma once
#include <QWidget>

class AppModel;
class EntryListView;
class EntryRowsModel;
class NoMatchesSticker;

// The name search's results in place of the folder listing: one row per hit in the model's order, the
// "No matches" sticker while there are none. A click selects the hit as the index holds it now; a double
// click, or Return on the hit chosen with the arrow keys, ends the search and opens the folder that holds
// the hit, with the hit selected.
class SearchResults : public QWidget {
    Q_OBJECT
public:
    explicit SearchResults(AppModel& model, QWidget* parent = nullptr);

    EntryListView* listView() const { return list_; }
    const EntryRowsModel& rows() const { return *rows_; }
    bool showsNoMatches() const;
    bool showsSearching() const;

    // Ends the search and opens the hit's folder with the hit selected.
    void open(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHits();
    void showProgress();
    void placeSticker();

    AppModel& model_;
    EntryRowsModel* rows_;
    EntryListView* list_;
    NoMatchesSticker* sticker_;
};

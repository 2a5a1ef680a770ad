#pragma once
#include <QWidget>

class AppModel;
class SearchBar;
class QVBoxLayout;

// The Explore tab: the search bar and a rule over either the search results (while searching) or the folder
// listing. The lower part is made afresh whenever searching starts or stops, so the listing always comes
// back sorted by size, largest first.
class BrowsePanel : public QWidget {
    Q_OBJECT
public:
    explicit BrowsePanel(AppModel& model, QWidget* parent = nullptr);
    SearchBar* searchBar() const { return bar_; }
    // The search results or the folder listing.
    QWidget* lower() const { return lower_; }

private:
    void showLower();
    AppModel& model_;
    QVBoxLayout* stack_;
    SearchBar* bar_;
    QWidget* lower_ = nullptr;
    bool searching_ = false;
};

#pragma once
#include <QWidget>

// "No matches" on a tilted card: what the search results show while there are no hits; "Searching…"
// while a search runs, so no search reads as empty before its hits arrive.
class NoMatchesSticker : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* text = "No matches";
    static constexpr const char* searchingText = "Searching\u2026";
    explicit NoMatchesSticker(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setSearching(bool searching);
    bool searching() const { return searching_; }
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;
    bool searching_ = false;
};

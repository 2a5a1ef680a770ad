#pragma once
#include <QWidget>

// "No matches" on a tilted card: what the search results show while there are no hits.
class NoMatchesSticker : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* text = "No matches";
    explicit NoMatchesSticker(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;
};

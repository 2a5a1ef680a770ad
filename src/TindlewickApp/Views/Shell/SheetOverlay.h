#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

// One sheet over the window: the window's content dimmed, and the sheet (a dialog made a child widget) drawn
// as a card, centred, hanging from the lower edge of the top bar. The sheet is never larger than the room
// below that edge: it takes the size it asks for as far as the window allows, and what it holds scrolls
// inside. The overlay takes every click that misses the sheet, so the window behind does nothing while the
// sheet is up, and goes when the sheet closes.
class SheetOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 16;
    static constexpr double border = 3;
    static constexpr double shadow = 7;

    // `attachAt` tells, in the window's coordinates, where the sheet's top edge goes (the top bar's lower
    // edge); `area` the part of the window the overlay covers (below the menu bar).
    SheetOverlay(QDialog* sheet, QWidget* window, std::function<int()> attachAt, std::function<QRect()> area);
    QDialog* sheet() const { return sheet_; }
    // The sheet's place in the overlay, and the card drawn round it (border included, shadow not).
    QRect sheetRect() const;
    QRectF cardRect() const;
    // Lays the sheet out again (after the window or the sheet's wishes changed).
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<QDialog> sheet_;
    QWidget* window_;
    std::function<int()> attachAt_;
    std::function<QRect()> area_;
    // The sheet draws its own card (with its shadow inside its rectangle).
    bool ownCard_ = false;
};

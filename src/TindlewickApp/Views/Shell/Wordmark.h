#pragma once
#include "Shell/HoverTracker.h"

#include "core/InkRef.h"

#include <QWidget>

#include <array>

// The product's name as ten tilted letter tiles at the bar's leading edge. The tile under the
// pointer lifts by 4 pixels and tilts 8 degrees further, unless motion is reduced.
class SpringValue;

class Wordmark : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF tile{20, 26};
    static constexpr double spacing = 2;

    explicit Wordmark(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tile under a point, if any.
    std::optional<int> tileAt(QPointF point) const;
    std::optional<int> hovered() const { return hover_.hovered(); }
    // Pointer tracking per tile (also what mouse moves translate into).
    void enterTile(int tile);
    void leaveTile(int tile);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow(std::optional<int> at);
    QRectF tileRect(int index) const;
    void retarget();
    HoverTracker hover_;
    std::array<SpringValue*, 10> lift_{};
};

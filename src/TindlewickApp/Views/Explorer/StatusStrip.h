#pragma once
#include "Explorer/Treemap/TreemapCell.h"

#include <QWidget>

#include <optional>

class QLabel;
class Tag;
class ToneLegend;

// The line under the treemap: the hovered cell's path (or, for a remainder, what it stands for) with its
// size, or the usage hint; below it the legend of the tones.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* hint = "Click a block to inspect it. Double-click a folder to dive in.";
    static constexpr const char* remainderText = "Items too small to draw one by one";

    explicit StatusStrip(QWidget* parent = nullptr);

    // `path` is the hovered entry's path as shown (ignored for a remainder).
    void setHover(const std::optional<TreemapCell>& cell, const QString& path);
    // The first line's text in full, and the size tag's text (empty without a hovered cell).
    const QString& text() const { return text_; }
    QString sizeText() const;
    ToneLegend* legend() const { return legend_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText();

    QString text_;
    QLabel* label_;
    Tag* tag_ = nullptr;
    class QHBoxLayout* row_;
    ToneLegend* legend_;
};

#pragma once
#include "core/InkRef.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A symbol centred on a filled shape (a circle, or a rounded square), outlined inside in the look's black
// at `borderOpacity`; without a fill, the symbol alone. Used by quest tiles, badges and the sheets' icons.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    enum class Shape { none, circle, rounded };
    SymbolTile(const QString& symbol, int side, double symbolSize, QWidget* parent = nullptr);
    void setShape(Shape shape, InkRef fill, double borderOpacity = 1, double radius = 6);
    void setSymbolColor(QColor color) { symbolColor_ = color; }
    void setSymbolInk(InkRef ink) { symbolInk_ = ink; }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    Shape shape_ = Shape::none;
    std::optional<InkRef> fill_;
    double borderOpacity_ = 1;
    double radius_ = 6;
    QColor symbolColor_;
    std::optional<InkRef> symbolInk_;
};

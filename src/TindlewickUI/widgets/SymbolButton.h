#pragma once
#include "widgets/BrutalButton.h"

// A push button whose label is a symbol, optionally followed by a short text 4 pixels after it, in the kit's
// heavy face at the button's label size (13, compact 11) unless given one; a fractional size (9.5) is drawn
// at that size.
class SymbolButton : public BrutalButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double symbolSize, InkRef fill, bool compact, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    double symbolSize() const { return symbolSize_; }
    // The text after the symbol (the button's text() stays empty, so the card draws no label of its own).
    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    void setLabelSize(double size);
    double labelSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSizeF naturalSize() const override;

private:
    QString symbol_;
    double symbolSize_;
    QString label_;
    double labelSize_ = 0;  // 0: the button's own
};

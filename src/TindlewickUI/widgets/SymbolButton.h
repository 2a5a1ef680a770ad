#pragma once
#include "widgets/BrutalButton.h"

// A push button whose label is a symbol, optionally followed by a short text 4 pixels after it.
class SymbolButton : public BrutalButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double symbolSize, InkRef fill, bool compact, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    // The text after the symbol (the button's text() stays empty, so the card draws no label of its own).
    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    QString label_;
};

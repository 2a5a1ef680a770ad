#pragma once
#include "widgets/BrutalButton.h"

// A push button whose label starts with a symbol (one of ExplorerSymbols), drawn in the label's colour
// and sliding with the face.
class SymbolButton : public BrutalButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, const QString& label, InkRef fill, bool compact = false, QWidget* parent = nullptr);

    // The label without the room kept for the symbol.
    QString label() const;
    void setLabel(const QString& label);
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

/*
 * Fixes the widget to a square and has ExplorerSymbols paint the named symbol across all of it.
 */
#include "widgets/SymbolIcon.h"

#include "widgets/ExplorerSymbols.h"

#include <QPainter>

SymbolIcon::SymbolIcon(const QString& name, int size, QWidget* parent) : QWidget(parent), name_(name) {
    setFixedSize(size, size);
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ExplorerSymbols::paint(p, name_, rect(), Qt::black, QFont::Bold);
}

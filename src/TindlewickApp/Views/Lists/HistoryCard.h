#pragma once
#include "Model/HistoryBatch.h"

#include <QRectF>
#include <QStringList>

class QPainter;

// One past cleanup as a white card: its date and freed size, what was done, the first paths, whether it
// can still be undone and, while it can, an Undo button. Cards sit 16 points from the sides with 12 points
// between them; a row holds one card and the gap below it.
class HistoryCard {
public:
    static constexpr double margin = 16;
    static constexpr double gap = 12;

    // The row's height for a card showing `pathLines` lines of paths (the "and <n> more" line included).
    static int height(int pathLines);
    static QRectF face(const QRectF& row);
    // The Undo button's rectangle (also its hit area).
    static QRectF undoRect(const QRectF& row);

    static void paint(QPainter& p, const QRectF& row, const HistoryBatch& batch, const QStringList& pathLines);
};

#pragma once
#include "Model/HistoryBatch.h"

#include <QRectF>
#include <QStringList>

class QPainter;

// One past cleanup as a white card: its date and freed size, what was done, the first paths, whether it
// can still be undone and, while it can, an Undo button. Cards sit 16 points from the sides with 12 points
// between them; a row holds one card and the gap below it. What was done and the status wrap onto as many
// lines as they need, so a card grows as its row narrows. While its items are being put back the card offers
// no Undo and its status says so.
class HistoryCard {
public:
    static constexpr double margin = 16;
    static constexpr double gap = 12;

    // The height of a row `rowWidth` wide holding the card of `batch`, showing `pathLines` lines of paths
    // (the "and <n> more" line included).
    static int height(const HistoryBatch& batch, bool undoing, int pathLines, double rowWidth);
    // Whether the card shows its Undo button: items can come back and none are being put back now.
    static bool offersUndo(const HistoryBatch& batch, bool undoing);
    static QRectF face(const QRectF& row);
    // The Undo button's rectangle (also its hit area), centred in the footer beside the status.
    static QRectF undoRect(const QRectF& row, const HistoryBatch& batch);

    static void paint(QPainter& p, const QRectF& row, const HistoryBatch& batch, bool undoing, const QStringList& pathLines);
};

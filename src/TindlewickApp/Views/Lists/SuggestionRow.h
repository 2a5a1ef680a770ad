#pragma once
#include "analysis/Suggestion.h"

#include <QRectF>

class QPainter;

// One suggestion as a list row (Clean and Old): the optional check box, the tier dot, the title (the rule's
// name, else the file's name) over the path cut at its head, and the size over the age line at the right,
// on the row background.
class SuggestionRow {
public:
    static constexpr int height = 44;

    struct Geometry {
        QRectF check;     // the box's hit area (empty without a box)
        QRectF box;       // the 20-point box drawn inside it
        QRectF dot;
        QRectF texts;     // title and path
        QRectF figures;   // size and age
    };
    static Geometry geometry(const QRectF& row, bool selectable);

    static void paint(QPainter& p, const QRectF& row, const Suggestion& s, bool selectable, bool checked,
                      bool selected, bool hover);
};

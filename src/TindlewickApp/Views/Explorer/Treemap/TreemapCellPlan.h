#pragma once
#include "Explorer/ActionTone.h"

#include <QLineF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// How one treemap cell is drawn, worked out without a painter: lift and shadow, fill, hatching of a
// remainder, the header band of a folder with an inner level, the border strokes and the label.
struct TreemapCellPlan {
    struct Stroke {
        double width = 0;
        bool pink = false; // else black
    };

    QRectF face;                   // where the cell is drawn (moved up and left when lifted)
    std::optional<QRectF> shadow;  // a black shadow under a lifted cell
    ActionTone fill;               // the fill colour's tone
    Ink::Name fillInk = Ink::Name::hover;  // the face's colour: the tone's, grey for a remainder
    bool outlineOnly = false;      // raised over its own inner cells: only the borders are drawn
    std::vector<QLineF> hatch;     // remainder hatching, clipped to the face, black at 35 %
    double hatchWidth = 0;
    std::optional<QRectF> header;  // white band over the top of a folder with an inner level
    QLineF headerLine;             // black line under the band
    double headerLineWidth = 0;
    std::vector<Stroke> borders;   // stroked on the face's outline, in order
    bool showLabel = false;
    QRectF labelClip;              // the face inset by 2 left and right, 1 top and bottom
    QPointF labelOrigin;           // top-left corner of the text
    QString separator;             // between the label and the size: a line break or two spaces

    // The label's text: the decoded name, the separator and the formatted size.
    QString text(const std::string& label, const QString& sizeText) const;
};

#pragma once
#include "PieTarget.h"
#include "core/PieSliceLayout.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// The pie view's measures and the pure geometry worked out from them. Angles are degrees clockwise from
// twelve o'clock; points are in the view's coordinates (y grows downward) unless said otherwise.
struct PieGeometry {
    static constexpr double viewWidth = 560;
    static constexpr double viewHeight = 530;
    static constexpr double area = 420;       // the pie's square
    static constexpr double stripHeight = 110; // the toast strip above or below it
    static constexpr double maxToastWidth = 528;
    static constexpr double ringDiameter = 126;
    static constexpr double ringWidth = 14;
    static constexpr double innerRingDiameter = 112;
    static constexpr double textWidth = 88;    // the dial's text block
    static constexpr double keyBadge = 14;
    // The part of a panel without a compositor that shows: a disc this wide around the pie's centre.
    static constexpr double visibleRadius = 204;

    double outer = 186;       // outer radius of the wedges
    double inner = 80;        // inner radius of the wedges
    double gap = 1.5;         // degrees taken off each side of every wedge
    double labelRadius = 133; // distance of the chips' centres from the pie's centre
    double dialRadius = 72;
    double push = 10;         // how far a hovered wedge and its chip move outward
    double shadow = 4;        // the hard shadows' offset, right and down

    // What a point hits, in the pie square's own coordinates (its centre at (210, 210)). Slices are tried in
    // order over their full angles (start inclusive, end exclusive), so the gaps between wedges are no holes.
    PieTarget target(QPointF p, const std::vector<PieSliceLayout>& slices) const;

    // Where a slice's wedge and chip move when lifted: `push` outward along its middle direction.
    QPointF liftOffset(const PieSliceLayout& slice) const;
    // The centre of a slice's chip, relative to the pie's centre.
    QPointF chipCentre(const PieSliceLayout& slice) const;
    // The chip's width: 60 for fewer than six slices, else 52.
    static double chipWidth(size_t sliceCount);

    // The stack of pie and toast strip inside the view: the pie's centre and the strip's rectangle. The pie
    // moves sideways by pieShift.width, the whole stack down by pieShift.height.
    struct Arrangement {
        QPointF pieCentre;
        QRectF strip;
        bool operator==(const Arrangement&) const = default;
    };
    static Arrangement arrange(bool toastOnTop, QSizeF pieShift);
};

// A pie angle as Qt arc arguments in degrees (counter-clockwise from three o'clock): the start of an arc
// that runs clockwise from `from` to `to`, and its (negative) span.
struct QtArc {
    double start;
    double span;
    bool operator==(const QtArc&) const = default;
};
QtArc qtArc(double from, double to);

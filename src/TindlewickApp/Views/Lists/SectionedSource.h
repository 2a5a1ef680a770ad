#pragma once
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>

class QPainter;

// What a SectionedList shows: sections of items, each section with an optional header row. The source
// reads its data where it lives (the model's state) each time it is asked, so a repaint shows the
// current picks and selection without the list being rebuilt. Keys identify sections and items across
// rebuilds (a group's name or hash, an entry id, a batch id).
class SectionedSource {
public:
    virtual ~SectionedSource() = default;

    virtual int sectionCount() const = 0;
    virtual int itemCount(int section) const = 0;
    virtual std::string sectionKey(int section) const = 0;
    virtual std::string itemKey(int section, int item) const = 0;

    // 0: the section has no header row (and nothing is pinned for it).
    virtual int headerHeight(int section) const = 0;
    // An item row's height when the row is `width` wide (the list's width): rows with wrapping text grow as
    // the list narrows. Asked again whenever the width changes.
    virtual int itemHeight(int section, int item, int width) const = 0;

    virtual void paintHeader(QPainter&, const QRectF&, int /*section*/) const {}
    virtual void paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const = 0;

    // A click released on an item at `pos` (in the row's coordinates, `row` its rectangle).
    virtual void clicked(int section, int item, QPointF pos, const QRectF& row) = 0;
    virtual QString toolTip(int, int, QPointF, const QRectF&) const { return {}; }
};

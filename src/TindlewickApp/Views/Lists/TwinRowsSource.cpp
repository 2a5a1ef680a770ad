/*
 * Serves the model's duplicate groups to a list, one section for each group and one row for each
 * file. Nothing is cached, so a lookup of a group or file needs the groups to be present and the
 * indexes to be within the current counts. The rows have no check box, so a click anywhere on one
 * shows the file in its folder.
 */
#include "Lists/TwinRowsSource.h"

#include "Lists/EntryClick.h"
#include "Lists/GroupHeader.h"
#include "Model/AppModel.h"
#include "Lists/PathParts.h"
#include "widgets/RowBackground.h"
#include "Common/RowLook.h"
#include "Lists/TwinTexts.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

TwinRowsSource::TwinRowsSource(AppModel& model) : model_(model) {}

int TwinRowsSource::sectionCount() const {
    const auto& groups = model_.state().dupGroups;
    // Before the groups arrive the count is 0, which keeps a caller that loops over the sections
    // from reaching the unchecked lookups below.
    return groups ? static_cast<int>(groups->size()) : 0;
}

int TwinRowsSource::itemCount(int section) const {
    return static_cast<int>((*model_.state().dupGroups)[static_cast<size_t>(section)].files.size());
}

// The reference points into the model's groups and must not be kept past a change of them.
const DuplicateFile& TwinRowsSource::at(int section, int item) const {
    return (*model_.state().dupGroups)[static_cast<size_t>(section)].files[static_cast<size_t>(item)];
}

// The hash stays with its group when a rebuild changes the order, which a section index would not.
std::string TwinRowsSource::sectionKey(int section) const {
    return (*model_.state().dupGroups)[static_cast<size_t>(section)].hash;
}

std::string TwinRowsSource::itemKey(int section, int item) const { return std::to_string(at(section, item).id()); }

int TwinRowsSource::headerHeight(int) const { return GroupHeader::height; }

int TwinRowsSource::itemHeight(int, int, int) const { return rowHeight; }

void TwinRowsSource::paintHeader(QPainter& p, const QRectF& rect, int section) const {
    const auto& group = (*model_.state().dupGroups)[static_cast<size_t>(section)];
    GroupHeader::paint(p, rect, TwinTexts::sectionTitle(group), TwinTexts::sectionTrailing(group));
}

void TwinRowsSource::paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const {
    const DuplicateFile& f = at(section, item);
    const auto& selected = model_.state().selected;
    // The selection may be empty, so it is tested before its id is read; with none, the row is
    // painted as not selected.
    RowBackground::paint(p, row, selected && selected->id == f.entry.id, hover);
    const QRectF c = RowBackground::content(row);
    const double mid = c.center().y();
    const QRectF upper(c.left(), c.top(), c.width(), mid - c.top());
    // The lower line starts 1 below the middle and gives up that 1 in height: content from 0 to 40
    // splits into 0 to 20 and 21 to 40.
    const QRectF lower(c.left(), mid + 1, c.width(), c.bottom() - mid - 1);
    p.save();
    p.setPen(Qt::black);
    const QFont heavy = Typeface::heavy(12);
    const QFont light = Typeface::light(10);
    p.setFont(heavy);
    // The text is measured with the same font it is drawn in; with another one it would be cut too
    // early or run past the row.
    p.drawText(upper, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               QFontMetricsF(heavy).elidedText(RowLook::decoded(PathParts::lastComponent(f.path)), Qt::ElideRight,
                                               upper.width()));
    p.setFont(light);
    // Cut at its head, so the folders nearest the file stay readable when the row is narrow.
    p.drawText(lower, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetricsF(light).elidedText(RowLook::decoded(PathParts::containingFolder(f.path)), Qt::ElideLeft,
                                               lower.width()));
    p.restore();
}

void TwinRowsSource::clicked(int section, int item, QPointF, const QRectF&) {
    showEntryInFolder(model_, at(section, item).entry);
}

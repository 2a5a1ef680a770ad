/*
 * Answers a list's questions about sections and rows from the model's state, for one of two data
 * sets chosen at construction. The clean kind makes each group of the report a section; the other
 * puts the old files into a single one. While the data is absent sectionCount() is 0, and the
 * lookups rely on that: they check neither the data nor the indexes, so callers must stay within
 * the counts. A click either toggles a pick or shows the entry in its folder.
 */
#include "Lists/SuggestionRowsSource.h"

#include "Lists/EntryClick.h"
#include "Lists/GroupHeader.h"
#include "Model/AppModel.h"
#include "Common/RowLook.h"
#include "Lists/SuggestionRow.h"
#include "core/FormatBytes.h"

SuggestionRowsSource::SuggestionRowsSource(AppModel& model, Kind kind) : model_(model), kind_(kind) {}

int SuggestionRowsSource::sectionCount() const {
    const AppState& s = model_.state();
    if (kind_ == Kind::clean) return s.report ? static_cast<int>(s.report->groups.size()) : 0;
    return s.oldFiles ? 1 : 0;
}

int SuggestionRowsSource::itemCount(int section) const {
    const AppState& s = model_.state();
    if (kind_ == Kind::clean) return static_cast<int>(s.report->groups[static_cast<size_t>(section)].items.size());
    return static_cast<int>(s.oldFiles->size());
}

// The reference points into the report or the old-file list itself, so it must not be kept past a
// change of that data.
const Suggestion& SuggestionRowsSource::at(int section, int item) const {
    const AppState& s = model_.state();
    if (kind_ == Kind::clean) return s.report->groups[static_cast<size_t>(section)].items[static_cast<size_t>(item)];
    return (*s.oldFiles)[static_cast<size_t>(item)];
}

std::string SuggestionRowsSource::sectionKey(int section) const {
    if (kind_ == Kind::clean) return model_.state().report->groups[static_cast<size_t>(section)].name;
    return "old";
}

// SuggestionsView turns picked ids into the same decimal text to find the rows to repaint, so both
// sides must keep one format.
std::string SuggestionRowsSource::itemKey(int section, int item) const { return std::to_string(at(section, item).id()); }

int SuggestionRowsSource::headerHeight(int) const { return kind_ == Kind::clean ? GroupHeader::height : 0; }

int SuggestionRowsSource::itemHeight(int, int, int) const { return SuggestionRow::height; }

void SuggestionRowsSource::paintHeader(QPainter& p, const QRectF& rect, int section) const {
    if (kind_ != Kind::clean) return;
    const auto& group = model_.state().report->groups[static_cast<size_t>(section)];
    GroupHeader::paint(p, rect, RowLook::decoded(group.name), formatBytes(group.totalBytes()));
}

void SuggestionRowsSource::paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const {
    const Suggestion& s = at(section, item);
    const AppState& state = model_.state();
    const bool selected = state.selected && state.selected->id == s.entry.id;
    SuggestionRow::paint(p, row, s, selectable(), selectable() && state.checked.contains(s.entry.id), selected, hover);
}

void SuggestionRowsSource::clicked(int section, int item, QPointF pos, const QRectF& row) {
    // A copy, because the calls below go to the model, and a change there could replace the data
    // that at() refers to.
    const EntryInfo entry = at(section, item).entry;
    // The position counts from the row's own corner, so the row is moved to the origin before the
    // test: one at y 440 and 44 high becomes 0 to 44.
    const QRectF local(QPointF(0, 0), row.size());
    if (selectable() && SuggestionRow::geometry(local, true).check.contains(pos)) {
        std::set<int64_t> checked = model_.state().checked;
        // erase() returns how many ids it removed: 1 means the entry was picked and now is not, 0
        // means it has to be added.
        if (!checked.erase(entry.id)) checked.insert(entry.id);
        model_.setChecked(std::move(checked));
        return;
    }
    showEntryInFolder(model_, entry);
}

QString SuggestionRowsSource::toolTip(int, int, QPointF pos, const QRectF& row) const {
    const QRectF local(QPointF(0, 0), row.size());
    if (selectable() && SuggestionRow::geometry(local, true).check.contains(pos)) return QStringLiteral("Include in cleanup");
    return {};
}

#include "Lists/HistoryRowsSource.h"

#include "Lists/HistoryCard.h"
#include "Lists/HistoryTexts.h"
#include "Model/AppModel.h"

#include <algorithm>

namespace {
// The list asks for the rows of its old table once more while it makes the new one (their keys and sizes), when
// the history may already be shorter: a row past its end reads as an empty batch.
const HistoryBatch& batchAt(const AppModel& model, int item) {
    static const HistoryBatch gone{};
    const std::vector<HistoryBatch>& history = model.state().history;
    return item >= 0 && static_cast<size_t>(item) < history.size() ? history[static_cast<size_t>(item)] : gone;
}
} // namespace

HistoryRowsSource::HistoryRowsSource(AppModel& model, std::function<void(const Uuid&)> undo)
    : model_(model), undo_(std::move(undo)) {}

int HistoryRowsSource::sectionCount() const { return model_.state().history.empty() ? 0 : 1; }

int HistoryRowsSource::itemCount(int) const { return static_cast<int>(model_.state().history.size()); }

std::string HistoryRowsSource::sectionKey(int) const { return "history"; }

std::string HistoryRowsSource::itemKey(int, int item) const { return batchAt(model_, item).id.toString(); }

int HistoryRowsSource::headerHeight(int) const { return 0; }

int HistoryRowsSource::itemHeight(int, int item, int width) const {
    const HistoryBatch& batch = batchAt(model_, item);
    const size_t paths = batch.paths.size();
    const int lines = static_cast<int>(std::min<size_t>(paths, 3) + (paths > 3 ? 1 : 0));
    return HistoryCard::height(batch, model_.state().undoing.contains(batch.id), lines, width);
}

void HistoryRowsSource::paintItem(QPainter& p, const QRectF& row, int, int item, bool) const {
    const HistoryBatch& batch = batchAt(model_, item);
    HistoryCard::paint(p, row, batch, model_.state().undoing.contains(batch.id), HistoryTexts::pathLines(batch));
}

void HistoryRowsSource::clicked(int, int item, QPointF pos, const QRectF& row) {
    const HistoryBatch& batch = batchAt(model_, item);
    if (!HistoryCard::offersUndo(batch, model_.state().undoing.contains(batch.id)) || !undo_) return;
    if (HistoryCard::undoRect(QRectF(QPointF(0, 0), row.size()), batch).contains(pos)) undo_(Uuid(batch.id));
}

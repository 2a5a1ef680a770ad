// Lists benchmark: the Clean, Twins, Old and History tabs with the clean bar on the offscreen platform, over
// a report of 20 groups and 10,000 suggestions, 3,000 duplicate groups, 100 large old files and 5,000
// history batches. Times (1) each tab's first frame after its data is published, (2) a tick of one box up to
// the row, the action bar and the clean bar painted again, (3) "Tick all safe" over the 10,000 suggestions,
// painted, and (4) a scroll step painted, per tab.
//
// Usage: lists_bench   (run by lists_bench.sh with a private HOME)
#include "FrameStats.h"
#include "Model/AppModel.h"
#include "Lists/CleanBar.h"
#include "Lists/DuplicatesView.h"
#include "Lists/HistoryView.h"
#include "Lists/OldFilesView.h"
#include "Lists/SectionedList.h"
#include "Lists/SectionedRowsModel.h"
#include "Lists/SuggestionRow.h"
#include "Lists/SuggestionsView.h"
#include "analysis/Suggester.h"
#include "core/QtTaskRunner.h"
#include "widgets/BrutalButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The model's test door: publish data that another operation would.
struct AppModelTestAccess {
    static AppState& state(AppModel& model) { return model.state_; }
};

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

Suggestion suggestion(int64_t id, const std::string& group, SafetyTier tier) {
    Suggestion s;
    s.entry.id = id;
    s.entry.parentID = 1;
    s.path = "/home/bench/projects/some/deeper/folder/item-" + std::to_string(id) + ".bin";
    s.classification.tier = tier;
    s.bytes = 1'000'000 + static_cast<uint64_t>(id) * 37;
    s.ageDays = id % 500;
    s.group = group;
    return s;
}

// The pane around one tab: the tab above the clean bar, 480 × 800.
struct Pane {
    QWidget widget;
    explicit Pane(QWidget* tab, AppModel& model) {
        auto* column = new QVBoxLayout(&widget);
        column->addWidget(tab, 1);
        column->addWidget(new CleanBar(model));
        widget.resize(480, 800);
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
        settle();
    }
};

// Publishes a member and paints the pane once.
double firstFrame(AppModel& model, Pane& pane, AppState::Field field) {
    QElapsedTimer t;
    t.start();
    emit model.changed(field);
    pane.widget.repaint();
    return ms(t.nsecsElapsed());
}

void scrolling(const char* name, SectionedList& list) {
    Stats frames;
    QScrollBar* bar = list.verticalScrollBar();
    bar->setValue(0);
    for (int i = 0; i < 300 && bar->value() < bar->maximum(); ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + 37);
        list.viewport()->repaint();
        frames.add(ms(t.nsecsElapsed()));
    }
    std::printf("%-8s scroll frame: median %.2f ms, worst %.2f ms over %zu frames (target < 4 ms)\n", name,
                frames.median(), frames.worst(), frames.values.size());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppModel model(AppServices::system(), std::make_shared<QtTaskRunner>());
    AppState& state = AppModelTestAccess::state(model);

    // (1), (2), (3): Clean.
    {
        auto* view = new SuggestionsView(model);
        Pane pane(view, model);
        SuggestionReport report;
        int64_t id = 10;
        for (int g = 0; g < 20; ++g) {
            SuggestionGroup group{"Group " + std::to_string(g), {}};
            for (int i = 0; i < 500; ++i, ++id) {
                const SafetyTier tier = i % 4 == 3 ? SafetyTier::review : SafetyTier::safe;
                group.items.push_back(suggestion(id, group.name, tier));
                (tier == SafetyTier::safe ? report.safeBytes : report.reviewBytes) += group.items.back().bytes;
            }
            report.groups.push_back(std::move(group));
        }
        state.report = std::move(report);
        std::printf("Clean    first frame: %.2f ms for 10,000 suggestions (target < 100 ms)\n",
                    firstFrame(model, pane, AppState::Field::report));

        SectionedList& list = *view->list();
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
        settle();
        Stats ticks;
        for (int i = 0; i < 40; ++i) {
            const int row = list.indexAt(QPoint(5, 40 + (i % 10) * 40)).row();
            if (row < 0 || list.rows().at(row).isHeader()) continue;
            const QRect r = list.visualRect(list.model()->index(row, 0));
            const QRectF box = SuggestionRow::geometry(QRectF(QPointF(0, 0), QSizeF(r.size())), true).box;
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, (QPointF(r.topLeft()) + box.center()).toPoint());
            QApplication::processEvents();  // the repaints the tick asked for
            ticks.add(ms(t.nsecsElapsed()));
        }
        std::printf("Clean    tick one box, painted: median %.2f ms, worst %.2f ms (target < 5 ms)\n", ticks.median(),
                    ticks.worst());

        Stats all;
        for (int i = 0; i < 10; ++i) {
            model.setChecked({});
            QApplication::processEvents();
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(view->tickAllSafe(), Qt::LeftButton);
            QApplication::processEvents();
            all.add(ms(t.nsecsElapsed()));
        }
        std::printf("Clean    Tick all safe (7,500 of 10,000), painted: median %.2f ms, worst %.2f ms (target < 20 ms)\n",
                    all.median(), all.worst());
        scrolling("Clean", list);
    }

    // Twins.
    {
        auto* view = new DuplicatesView(model);
        Pane pane(view, model);
        std::vector<DuplicateGroup> groups;
        int64_t id = 100'000;
        for (int g = 0; g < 3000; ++g) {
            DuplicateGroup group;
            group.hash = std::to_string(g);
            group.size = 5'000'000 + static_cast<uint64_t>(g) * 1000;
            for (int f = 0; f < 2 + g % 3; ++f, ++id)
                group.files.push_back({EntryInfo{.id = id, .parentID = 1}, "/home/bench/Photos/copy-" + std::to_string(id)});
            groups.push_back(std::move(group));
        }
        state.dupGroups = std::move(groups);
        std::printf("Twins    first frame: %.2f ms for 3,000 groups (target < 100 ms)\n",
                    firstFrame(model, pane, AppState::Field::dupGroups));
        scrolling("Twins", *view->list());
    }

    // Old.
    {
        auto* view = new OldFilesView(model);
        Pane pane(view, model);
        std::vector<Suggestion> old;
        for (int i = 0; i < 100; ++i) old.push_back(suggestion(200'000 + i, std::string(Suggester::largeOldGroupName), SafetyTier::review));
        state.oldFiles = std::move(old);
        std::printf("Old      first frame: %.2f ms for 100 files (target < 100 ms)\n",
                    firstFrame(model, pane, AppState::Field::oldFiles));
        scrolling("Old", *view->list());
    }

    // History.
    {
        auto* view = new HistoryView(model);
        Pane pane(view, model);
        std::vector<HistoryBatch> history;
        for (int i = 0; i < 5000; ++i) {
            HistoryBatch b;
            b.id = Uuid::random();
            b.date = 1'800'000'000 - i * 3600.0;
            b.trashed = 1 + i % 7;
            b.undoable = i % 3;
            b.bytes = 1'000'000u * static_cast<uint64_t>(i + 1);
            for (int p = 0; p < 1 + i % 6; ++p) b.paths.push_back("/home/bench/Downloads/file-" + std::to_string(p));
            history.push_back(std::move(b));
        }
        state.history = std::move(history);
        std::printf("History  first frame: %.2f ms for 5,000 batches (target < 100 ms)\n",
                    firstFrame(model, pane, AppState::Field::history));
        scrolling("History", *view->list());
    }
    return 0;
}

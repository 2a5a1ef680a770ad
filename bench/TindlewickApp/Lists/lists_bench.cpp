// Lists benchmark: the Clean, Twins, Old and History tabs with the clean bar as a window on a real X server
// (run by lists_bench.sh on an Xvfb of its own), over a report of 20 groups and 10,000 suggestions, 3,000
// duplicate groups, 100 large old files and 5,000 history batches. Every figure is read back from the screen
// (ScreenBench.h: first visible change and complete frame, with a plain Qt window of the same size as the
// floor in the same run): (1) each tab's data published to the tab showing it, (2) a pick of one box (made
// through the model, as the click does) to the row, the action bar and the clean bar shown again, (3) "Tick
// all safe" over the 10,000 suggestions, shown, and (4) a scroll step shown, per tab.
//
// Usage: lists_bench   (run by lists_bench.sh with a private HOME)
#include "FrameStats.h"
#include "ScreenBench.h"
#include "Model/AppModel.h"
#include "Lists/CleanBar.h"
#include "Lists/DuplicatesView.h"
#include "Lists/HistoryView.h"
#include "Lists/OldFilesView.h"
#include "Lists/SectionedList.h"
#include "Lists/SectionedRowsModel.h"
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

// The pane around one tab: the tab above the clean bar, 480 × 800, as a window at the screen's left edge.
struct Pane {
    QWidget widget;
    Pane(QWidget* tab, AppModel& model, ScreenBench& bench) {
        auto* column = new QVBoxLayout(&widget);
        column->addWidget(tab, 1);
        column->addWidget(new CleanBar(model));
        widget.resize(480, 800);
        bench.place(widget);
        settle();
    }
};

// A member published to the tab showing it: the member is emptied first (not timed), then set and announced.
template <typename Member>
void firstFrame(const char* name, const char* what, ScreenBench& bench, AppModel& model, Pane& pane,
                Member AppState::*member, AppState::Field field) {
    AppState& state = AppModelTestAccess::state(model);
    const Member full = state.*member;
    ScreenBench::Series s = bench.compare(
        pane.widget, 9,
        [&](int) {
            state.*member = Member{};
            emit model.changed(field);
        },
        [&](int) {
            state.*member = full;
            emit model.changed(field);
        });
    ScreenBench::print(std::string(name) + " data published, shown (" + what + ")", s, "first frame < 100 ms");
}

void scrolling(const char* name, ScreenBench& bench, Pane& pane, SectionedList& list) {
    QScrollBar* bar = list.verticalScrollBar();
    bar->setValue(0);
    ScreenBench::Series s = bench.compare(
        pane.widget, 15,
        [&](int) {
            if (bar->value() + 37 > bar->maximum()) bar->setValue(0);
        },
        [&](int) { bar->setValue(bar->value() + 37); });
    ScreenBench::print(std::string(name) + " scroll step of 37 pixels, shown", s, "< 4 ms over the floor");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppModel model(AppServices::system(), std::make_shared<QtTaskRunner>());
    AppState& state = AppModelTestAccess::state(model);
    ScreenBench bench(QSize(480, 800));

    // (1), (2), (3): Clean.
    {
        auto* view = new SuggestionsView(model);
        Pane pane(view, model, bench);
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
        firstFrame("Clean", "10,000 suggestions", bench, model, pane, &AppState::report, AppState::Field::report);

        SectionedList& list = *view->list();
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
        settle();
        // A box in the middle of the list: each round's click ticks or clears it.
        const int row = [&] {
            for (int y = 40; y < 440; y += 40) {
                const int r = list.indexAt(QPoint(5, y)).row();
                if (r >= 0 && !list.rows().at(r).isHeader()) return r;
            }
            return -1;
        }();
        if (row >= 0) {
            // The pick as a click on the box makes it (the model's checked set), so the figure does not hang on
            // how a synthesised click reaches the list on this display.
            const auto& at = list.rows().at(row);
            const int64_t id = state.report->groups[size_t(at.section)].items[size_t(at.item)].entry.id;
            ScreenBench::Series ticks = bench.compare(pane.widget, 15, {}, [&](int) {
                model.setChecked(state.checked.count(id) ? std::set<int64_t>{} : std::set<int64_t>{id});
            });
            ScreenBench::print("Clean tick one box (picked or taken back), shown", ticks, "< 5 ms over the floor");
        }

        ScreenBench::Series all = bench.compare(
            pane.widget, 9, [&](int) { model.setChecked({}); },
            [&](int) { QTest::mouseClick(view->tickAllSafe(), Qt::LeftButton); });
        ScreenBench::print("Clean Tick all safe (7,500 of 10,000), shown", all, "< 20 ms over the floor");
        scrolling("Clean", bench, pane, list);
    }

    // Twins.
    {
        auto* view = new DuplicatesView(model);
        Pane pane(view, model, bench);
        std::vector<DuplicateGroup> groups;
        int64_t id = 100'000;
        for (int g = 0; g < 3000; ++g) {
            DuplicateGroup group;
            group.hash = std::to_string(g);
            group.size = 5'000'000 + static_cast<uint64_t>(g) * 1000;
            for (int f = 0; f < 2 + g % 3; ++f, ++id)
                group.files.push_back({EntryInfo{.id = id, .parentID = 1, .name = "copy-" + std::to_string(id)}, "/home/bench/Photos/copy-" + std::to_string(id)});
            groups.push_back(std::move(group));
        }
        state.dupGroups = std::move(groups);
        firstFrame("Twins", "3,000 groups", bench, model, pane, &AppState::dupGroups, AppState::Field::dupGroups);
        scrolling("Twins", bench, pane, *view->list());
    }

    // Old.
    {
        auto* view = new OldFilesView(model);
        Pane pane(view, model, bench);
        std::vector<Suggestion> old;
        for (int i = 0; i < 100; ++i) old.push_back(suggestion(200'000 + i, std::string(Suggester::largeOldGroupName), SafetyTier::review));
        state.oldFiles = std::move(old);
        firstFrame("Old", "100 files", bench, model, pane, &AppState::oldFiles, AppState::Field::oldFiles);
        scrolling("Old", bench, pane, *view->list());
    }

    // History.
    {
        auto* view = new HistoryView(model);
        Pane pane(view, model, bench);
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
        firstFrame("History", "5,000 batches", bench, model, pane, &AppState::history, AppState::Field::history);
        scrolling("History", bench, pane, *view->list());
    }
    return 0;
}

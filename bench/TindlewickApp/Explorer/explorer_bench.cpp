// Explorer benchmark: a synthesised index of about 1,000,000 entries shaped like a Linux desktop, the model
// over it, and the explorer's views as one window on a real X server (run by explorer_bench.sh on an Xvfb of
// its own): the treemap pane beside the folder listing. Computations, no window: (1) the root's treemap build
// with its tones; the index search alone. Clocks on the GUI thread: (2) a 200-step resize sweep of the treemap
// pane (builds per turn, the longest turn), a full repaint of the treemap. Read back from the screen
// (ScreenBench.h: first visible change and complete frame, with a plain Qt window of the same size as the
// floor in the same run): (3) opening a folder of 3,000 children (the listing first, then its treemap), (4) a
// hover over the treemap (and the index queries a hover makes), (5) the last keystroke of a search to its
// hits shown.
//
// Usage: explorer_bench [ENTRIES]   (run by explorer_bench.sh with a private HOME)
#include "Explorer/ActionTone.h"
#include "Explorer/ChildrenList.h"
#include "Explorer/EntryListView.h"
#include "Explorer/Treemap/IndexTreemapSource.h"
#include "FrameStats.h"
#include "ScreenBench.h"
#include "Model/AppModel.h"
#include "Explorer/SearchBar.h"
#include "Explorer/SearchResults.h"
#include "Explorer/Treemap/TreemapArea.h"
#include "Explorer/Treemap/TreemapBuilder.h"
#include "Explorer/Treemap/TreemapPane.h"
#include "core/QtTaskRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The model's test door, the same as the model's tests use: install an index without a scan.
struct AppModelTestAccess {
    static void setIndex(AppModel& model, std::shared_ptr<Index> index) { model.state_.index = std::move(index); }
};

namespace {

struct Tree {
    std::vector<Row> rows;
    unsigned seed = 12345;
    unsigned random() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }

    int64_t add(int64_t parent, const std::string& name, EntryKind kind) {
        Row r;
        r.id = static_cast<int64_t>(rows.size()) + 1;
        if (parent) r.parentID = parent;
        r.name = name;
        r.kind = kind;
        r.mtime = 1'700'000'000 - (random() % 400) * 86'400.0;
        r.allocSize = kind == EntryKind::directory ? 0 : 4096ull * (1 + random() % 256);
        r.totalAlloc = r.allocSize;
        r.logicalSize = r.allocSize;
        r.fileCount = kind == EntryKind::directory ? 0 : 1;
        r.nlink = kind == EntryKind::directory ? 0 : 1;
        r.rawAlloc = r.allocSize;
        rows.push_back(r);
        return r.id;
    }
    int64_t path(int64_t from, const std::filesystem::path& rel) {
        int64_t id = from;
        for (const auto& part : rel) id = add(id, part.string(), EntryKind::directory);
        return id;
    }
    // About `count` entries below `base`: folders of 40 files and 6 subfolders, breadth first.
    void fill(int64_t base, size_t count, const char* ext) {
        std::vector<int64_t> queue{base};
        size_t made = 0, next = 0;
        while (made < count && next < queue.size()) {
            const int64_t dir = queue[next++];
            for (int f = 0; f < 40 && made < count; ++f, ++made) add(dir, "file" + std::to_string(f) + ext, EntryKind::file);
            for (int d = 0; d < 6 && made < count; ++d, ++made) queue.push_back(add(dir, "dir" + std::to_string(d), EntryKind::directory));
        }
    }
    void rollUp() {
        for (size_t i = rows.size(); i-- > 0;) {
            const Row& r = rows[i];
            if (!r.parentID) continue;
            Row& p = rows[static_cast<size_t>(*r.parentID - 1)];
            p.totalAlloc += r.totalAlloc;
            p.fileCount += r.kind == EntryKind::directory ? r.fileCount : 1;
            if (r.kind != EntryKind::directory) p.selfAlloc += r.allocSize;
        }
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class CountingSource : public IndexTreemapSource {
public:
    using IndexTreemapSource::IndexTreemapSource;
    std::optional<EntryInfo> entry(int64_t id) const override { ++queries; return IndexTreemapSource::entry(id); }
    std::vector<EntryInfo> children(int64_t of, int64_t limit) const override {
        ++queries;
        return IndexTreemapSource::children(of, limit);
    }
    std::string path(int64_t of) const override { ++queries; return IndexTreemapSource::path(of); }
    static inline int queries = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t entries = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    const std::string home = std::filesystem::path(qEnvironmentVariable("HOME").toStdString()).lexically_normal().string();

    QElapsedTimer clock;
    clock.start();
    Tree t;
    const int64_t root = t.add(0, "/", EntryKind::directory);
    const int64_t me = t.path(root, std::filesystem::path(home).relative_path());
    const int64_t wide = t.add(me, "wide", EntryKind::directory);
    for (int i = 0; i < 3000; ++i) {
        const int64_t d = t.add(wide, "item" + std::to_string(i), EntryKind::directory);
        for (int f = 0; f < 4; ++f) t.add(d, "part" + std::to_string(f) + ".bin", EntryKind::file);
    }
    const size_t rest = entries > t.rows.size() ? entries - t.rows.size() : 0;
    t.fill(t.add(me, ".cache", EntryKind::directory), rest / 8, ".tmp");
    t.fill(t.add(me, "projects", EntryKind::directory), rest / 4, ".cpp");
    t.fill(t.add(me, "Documents", EntryKind::directory), rest / 8, ".pdf");
    t.fill(t.add(root, "usr", EntryKind::directory), rest / 4, ".so");
    t.fill(t.add(root, "var", EntryKind::directory), rest / 8, ".log");
    t.fill(t.add(root, "opt", EntryKind::directory), rest - rest / 8 * 3 - rest / 4 * 2, ".dat");
    t.rollUp();
    auto index = Index::createInMemory();
    index->limitSize(8ull << 30);
    index->append(std::move(t.rows));
    ScanSummary summary;
    summary.root = "/";
    index->finish(summary);
    std::printf("index: %zu entries in %.0f ms\n", entries, ms(clock.nsecsElapsed()));

    auto services = AppServices::system();
    AppModel model(services, std::make_shared<QtTaskRunner>());
    AppModelTestAccess::setIndex(model, index);
    model.navigateTo(root);

    // (1) The root's build with tones, as the pane makes it.
    {
        IndexTreemapSource source(index);
        Stats s;
        size_t cells = 0;
        for (int i = 0; i < 31; ++i) {
            clock.restart();
            auto built = TreemapBuilder::build(source, root, QSizeF(1200, 800));
            auto tones = ActionTone::compute(built, *model.classifier(), source, 1'800'000'000);
            s.add(ms(clock.nsecsElapsed()));
            cells = built.size();
        }
        std::printf("root treemap build + tones (computation, no window; 1200 x 800, %zu cells): median %.1f ms, worst %.1f ms (target 50 / 80)\n",
                    cells, s.median(), s.worst());
        Stats b, c;
        for (int i = 0; i < 11; ++i) {
            clock.restart();
            auto built = TreemapBuilder::build(source, wide, QSizeF(1200, 800));
            b.add(ms(clock.nsecsElapsed()));
            clock.restart();
            auto tones = ActionTone::compute(built, *model.classifier(), source, 1'800'000'000);
            c.add(ms(clock.nsecsElapsed()));
            cells = built.size();
        }
        std::printf("treemap of a folder of 3,000 children (computation, no window; %zu cells): build median %.1f ms, tones median %.1f ms\n",
                    cells, b.median(), c.median());
    }

    // One window: the treemap pane, and the folder listing beside it.
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* panePointer = new TreemapPane(model, [](std::shared_ptr<Index> i) -> std::unique_ptr<TreemapSource> {
        return std::make_unique<CountingSource>(std::move(i));
    });
    TreemapPane& pane = *panePointer;
    row->addWidget(panePointer);
    auto* list = new ChildrenList(model);
    list->setFixedWidth(480);
    row->addWidget(list);
    // The drawing area is 1200 x 800 inside the card's border, rule and strip.
    pane.setFixedSize(1200 + 13, 800 + 120);
    host.resize(1200 + 13 + 480, 800 + 120);
    ScreenBench bench(host.size());
    bench.place(host);
    settle();
    pane.setFixedSize(pane.size() + QSize(1200, 800) - pane.area()->size());
    settle();
    std::printf("treemap area: %d x %d, %zu cells\n", pane.area()->width(), pane.area()->height(), pane.area()->cells().size());

    // (2) A 200-step resize sweep: one turn of the event loop per step.
    {
        Stats turns;
        int most = 0;
        for (int step = 0; step < 200; ++step) {
            const int before = pane.area()->builds();
            clock.restart();
            pane.setFixedSize(pane.width() + (step % 2 ? -3 : 4), pane.height() + (step % 3 == 0 ? 1 : 0));
            QApplication::processEvents();
            pane.area()->repaint();
            turns.add(ms(clock.nsecsElapsed()));
            most = std::max(most, pane.area()->builds() - before);
        }
        std::printf("resize sweep (a clock on the GUI thread, 200 steps): at most %d build(s) per turn, longest turn %.1f ms, median %.1f ms (target: no stall over 50 ms)\n",
                    most, turns.worst(), turns.median());
    }
    pane.setFixedSize(pane.size() + QSize(1200, 800) - pane.area()->size());
    settle();
    bench.pump(500);

    // (4) Full repaint (a clock) and a hover, shown.
    {
        Stats full;
        for (int i = 0; i < 20; ++i) {
            clock.restart();
            pane.area()->repaint();
            full.add(ms(clock.nsecsElapsed()));
        }
        std::printf("treemap full repaint (a clock on the GUI thread): median %.2f ms, worst %.2f ms (target 16)\n",
                    full.median(), full.worst());
        CountingSource::queries = 0;
        const auto cells = pane.area()->cells();
        ScreenBench::Series hover = bench.compare(host, 15, {}, [&](int round) {
            const auto& c = cells[static_cast<size_t>(round * 7 + 3) % cells.size()];
            QTest::mouseMove(pane.area(), c.rect.center().toPoint());
        });
        ScreenBench::print("treemap hover, shown", hover, "4 ms over the floor");
        std::printf("index queries of those hovers: %d\n", CountingSource::queries);
        QTest::mouseMove(&host, QPoint(host.width() - 2, host.height() - 2));
    }

    // (3) A folder of 3,000 children opened: the listing, then its treemap.
    {
        ScreenBench::Series opened = bench.compare(
            host, 9, [&](int) { model.navigateTo(me); }, [&](int) { model.navigateTo(wide); }, 600);
        ScreenBench::print("open a folder of " + std::to_string(model.state().children.size()) +
                               " children: listing and treemap shown",
                           opened, "listing 50 ms, treemap 100 ms");
    }

    // (5) The last keystroke of a search to its hits shown.
    {
        QWidget searchHost;
        SearchBar bar(model, &searchHost);
        SearchResults results(model, &searchHost);
        results.move(0, 60);
        results.resize(480, 700);
        searchHost.resize(480, 760);
        host.hide();
        bench.place(searchHost);
        settle();
        const char* queries[] = {"part3", "item29", "file12", "dir5", "part1"};
        ScreenBench::Series typed = bench.compare(
            searchHost, 10,
            [&](int round) {
                bar.field()->clear();
                model.setSearchText(std::string());
                settle();
                const std::string text(queries[round % 5]);
                QTest::keyClicks(bar.field(), QString::fromStdString(text.substr(0, text.size() - 1)));
            },
            [&](int round) {
                const std::string text(queries[round % 5]);
                QTest::keyClick(bar.field(), text.back());
            },
            700);
        Stats alone;
        for (const char* q : queries) {
            clock.restart();
            index->search(q, 0, std::nullopt, 300);
            alone.add(ms(clock.nsecsElapsed()));
        }
        ScreenBench::print("last keystroke of a search to its hits shown", typed, "200 + search + 20 ms");
        std::printf("index search alone (computation, no window): median %.0f ms, worst %.0f ms\n", alone.median(),
                    alone.worst());
    }
    return 0;
}

// Cleanup sheet benchmark, the sheet as a window on a real X server (run by cleanup_sheet_bench.sh on an Xvfb of
// its own). Read back from the screen (ScreenBench.h: first visible change and complete frame, with a plain Qt
// window of the same size as the floor in the same run): (1) the review page for a 10,000-item plan, from
// making the sheet to the sheet on screen; (2) the result page for a report of 20,000 outcomes, the same way,
// then scroll steps of 40 pixels of its list. A clock, no screen figure: (3) one confetti frame of 46 pieces
// rendered into an image. (4) Whether any timer still runs once the count-up and the confetti are over.
//
// Usage: cleanup_sheet_bench   (run by cleanup_sheet_bench.sh with a private HOME)
#include "Model/AppModel.h"
#include "Cleanup/CleanupSheet.h"
#include "Cleanup/Confetti.h"
#include "Cleanup/CountUp.h"
#include "Cleanup/ResultPage.h"
#include "Cleanup/ReviewPage.h"
#include "core/ManualTaskRunner.h"
#include "core/Style.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "FrameStats.h"
#include "ScreenBench.h"
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

CleanupPlan bigPlan(int count) {
    CleanupPlan plan;
    for (int i = 0; i < count; ++i) {
        PlannedItem item;
        item.entry.id = i + 1;
        item.path = "/home/user/.cache/project-" + std::to_string(i / 100) + "/build/output-" + std::to_string(i) + ".o";
        item.bytes = 1'000'000 + uint64_t(i) * 4096;
        item.classification.tier = i % 7 == 0 ? SafetyTier::review : SafetyTier::safe;
        item.classification.reason = "Build output.";
        if (i % 5 == 0) {
            Rule rule;
            rule.name = "Build output";
            rule.sideEffect = "The next build takes longer while the outputs are made again.";
            item.classification.rule = std::make_shared<const Rule>(rule);
        }
        if (i % 11 == 0) item.warnings = {"Changed since the scan."};
        if (i % 13 == 0) item.command = CommandSpec{{"cargo", "clean", "--release"}, "Removes the release build"};
        item.contentsOnly = i % 3 == 0;
        plan.items.push_back(std::move(item));
    }
    for (int i = 0; i < count / 50; ++i) {
        BlockedItem b;
        b.path = "/home/user/Documents/refused-" + std::to_string(i);
        b.reason = "Protected: your documents are never cleaned.";
        plan.blocked.push_back(std::move(b));
    }
    return plan;
}

CleanupReport bigReport(int count) {
    CleanupReport report;
    report.batch = Uuid::random();
    report.mode = RemovalMode::trash;
    for (int i = 0; i < count; ++i) {
        CleanupOutcome o;
        o.path = "/home/user/.cache/thumbnails/large/" + std::to_string(i) + ".png";
        o.bytes = 40'000;
        o.method = "trash";
        if (i % 97 == 0) o.status = CleanupOutcome::Status::failed("Permission denied");
        else if (i % 3 == 0) o.status = CleanupOutcome::Status::skipped("Changed since the scan.");
        else o.status = CleanupOutcome::Status::done();
        report.outcomes.push_back(std::move(o));
    }
    return report;
}

// Makes the sheet at the screen's left edge and runs the event loop until it is shown.
CleanupSheet* openSheet(AppModel& model) {
    auto* sheet = new CleanupSheet(model, {});
    sheet->move(0, 0);
    sheet->show();
    QApplication::processEvents();
    return sheet;
}

// Sheets made and shown in turn, each read back from the screen.
void timeOpening(ScreenBench& bench, AppModel& model, const char* what) {
    CleanupSheet* sheet = nullptr;
    ScreenBench::Series s = bench.compare(
        [] { return QRect(QPoint(0, 0), CleanupSheet::sheetSize); }, 7,
        [&](int) {
            delete sheet;
            sheet = nullptr;
        },
        [&](int) { sheet = openSheet(model); }, 600);
    delete sheet;
    ScreenBench::print(std::string(what) + ", made to the sheet on screen", s, "complete 150 ms");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Style::setOwnSuite("com.tindlewick.app");
    Style::setCalm(false);
    Motion::setReducedOverride(false);
    auto runner = std::make_shared<ManualTaskRunner>();
    AppModel model(AppServices::system(), runner);
    ScreenBench bench(CleanupSheet::sheetSize);

    // (1) The review page.
    CleanupSession session;
    session.id = Uuid::random();
    session.plan = std::make_shared<const CleanupPlan>(bigPlan(10'000));
    model.setSession(session);
    timeOpening(bench, model, "review page, 10,000 items + 200 refused");

    // (2) The result page and its scrolling.
    session.report = bigReport(20'000);
    model.setSession(session);
    timeOpening(bench, model, "result page, 20,000 outcomes");

    CleanupSheet* sheet = openSheet(model);
    QListView* list = sheet->resultPage()->list();
    std::printf("result rows listed: %d\n", list->model()->rowCount());
    // Let the batched layout finish before scrolling: until the scroll range stops growing.
    for (int last = -1, i = 0; i < 500 && list->verticalScrollBar()->maximum() != last; ++i) {
        last = list->verticalScrollBar()->maximum();
        QTest::qWait(300);
    }
    QScrollBar* bar = list->verticalScrollBar();
    ScreenBench::Series steps = bench.compare(
        *sheet, 25,
        [&](int) {
            if (bar->value() + 40 > bar->maximum()) bar->setValue(0);
        },
        [&](int) { bar->setValue(bar->value() + 40); });
    ScreenBench::print("scrolling the outcome list, one 40-pixel step shown", steps, "16 ms");

    // (3) One confetti frame.
    {
        double now = 0;
        QWidget host;
        host.resize(660, 240);
        auto* confetti = new Confetti(&host, {}, [&] { return now; });
        QImage canvas(660, 240, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> frames;
        double first = 0;
        for (int i = 0; i < 200; ++i) {
            now = 0.2 + 0.01 * (i % 200);
            canvas.fill(Qt::transparent);
            QElapsedTimer t;
            t.start();
            confetti->render(&canvas);
            (i == 0 ? first : frames.emplace_back()) = ms(t.nsecsElapsed());
        }
        std::sort(frames.begin(), frames.end());
        std::printf("confetti frame rendered into an image (a clock, no screen figure), %zu pieces: first %.3f ms, then median %.3f ms, 99th percentile %.3f ms, worst %.3f "
                    "ms (target under 2 ms)\n",
                    confetti->pieces().size(), first, median(frames), frames[frames.size() * 99 / 100], frames.back());
    }

    // (4) Timers once the celebrations are over, on a clean run (which has confetti).
    delete sheet;
    session.report = bigReport(1);
    session.report->outcomes[0].status = CleanupOutcome::Status::done();
    model.setSession(session);
    sheet = openSheet(model);
    ResultPage* page = sheet->resultPage();
    const bool countingAtStart = page->countUp()->ticking();
    const bool confettiAtStart = page->confetti() && page->confetti()->ticking();
    QTest::qWait(2800);
    std::printf("timers: count-up %s -> %s after 2.8 s, confetti %s -> %s after 2.8 s\n",
                countingAtStart ? "running" : "stopped", page->countUp()->ticking() ? "RUNNING" : "stopped",
                confettiAtStart ? "running" : "none", page->confetti() && page->confetti()->ticking() ? "RUNNING" : "stopped");
    delete sheet;
    return 0;
}

// Home benchmark: the home screen and the Quick Sweep settings over a report of 20 groups and 2,000
// suggestions (a fifth needing a decision), six big files and three badges, as a window on a real X server
// (run by home_bench.sh on an Xvfb of its own). Read back from the screen (ScreenBench.h, with a plain Qt window
// of the same size as the floor in the same run): (1) the report published to the home screen shown, (3) a
// full rebuild (the cleaned total changes) shown. Clocks on the GUI thread, no screen figure: (2) an unchanged
// refresh (the 4-second volume tick with equal numbers, five members announced) and how many widgets it
// repainted (none should change on screen), (4) the settings view's reload(), which runs on every window
// activation.
//
// Usage: home_bench   (run by home_bench.sh with a private HOME)
#include "FrameStats.h"
#include "ScreenBench.h"
#include "Model/AppModel.h"
#include "Home/HomeView.h"
#include "Common/LinuxDesktopActions.h"
#include "Home/QuickSweepSettingsView.h"
#include "core/QtTaskRunner.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

// The model's test door: publish data that another operation would.
struct AppModelTestAccess {
    static AppState& state(AppModel& model) { return model.state_; }
};

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Counts paint events anywhere in the program.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

SuggestionReport makeReport() {
    SuggestionReport report;
    for (int g = 0; g < 20; ++g) {
        SuggestionGroup group;
        group.name = "Group " + std::to_string(g);
        for (int i = 0; i < 100; ++i) {
            Suggestion s;
            s.entry.id = g * 1000 + i + 2;
            s.entry.name = "item-" + std::to_string(s.entry.id);
            s.path = "/home/bench/projects/" + s.entry.name;
            s.classification.tier = i % 5 == 0 ? SafetyTier::review : SafetyTier::safe;
            s.bytes = 1'000'000 + uint64_t(s.entry.id) * 37;
            s.group = group.name;
            if (s.classification.tier == SafetyTier::safe) report.safeBytes += s.bytes;
            else report.reviewBytes += s.bytes;
            group.items.push_back(s);
        }
        report.groups.push_back(group);
    }
    return report;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppModel model(AppServices::system(), std::make_shared<QtTaskRunner>());
    LinuxDesktopActions desktop;
    AppState& state = AppModelTestAccess::state(model);
    state.onboarded = true;
    state.quickSweepOffered = true;
    for (int i = 0; i < 6; ++i) {
        BigFile f;
        f.entry.id = 900'000 + i;
        f.entry.name = "video-" + std::to_string(i) + ".mkv";
        f.entry.allocSize = 4'000'000'000 - uint64_t(i) * 1'000;
        f.path = "/home/bench/Videos/" + f.entry.name;
        state.biggestMine.push_back(f);
    }
    state.earned = {BadgeID::firstClean, BadgeID::tenGB, BadgeID::twinHunter};
    state.cleanedBytes = 12'000'000'000;

    HomeView view(model, desktop);
    view.resize(480, 820);
    ScreenBench bench(view.size());
    bench.place(view);
    settle();
    PaintCounter counter;
    app.installEventFilter(&counter);

    const SuggestionReport report = makeReport();
    // (1) The report published: the home screen moves from its waiting state to the report's figures.
    ScreenBench::Series first = bench.compare(
        view, 15,
        [&](int) {
            state.report.reset();
            emit model.changed(AppState::Field::report);
        },
        [&](int) {
            state.report = report;
            emit model.changed(AppState::Field::report);
        },
        900);
    ScreenBench::print("home: report published to the screen showing it", first, "first frame 50 ms");

    // (3) A full rebuild: the cleaned total changes.
    ScreenBench::Series rebuild = bench.compare(view, 15, {}, [&](int) {
        state.cleanedBytes += 1'000'000'000;
        emit model.changed(AppState::Field::cleanedBytes);
    }, 900);
    ScreenBench::print("home: full rebuild (the cleaned total changes) on the screen", rebuild, "complete 15 ms over the floor");

    // (2) An unchanged refresh: a clock on the GUI thread; nothing should change on screen.
    Stats unchanged, reload;
    int unchangedPaints = 0;
    for (int round = 0; round < 30; ++round) {
        settle();
        counter.paints = 0;
        QElapsedTimer t;
        t.start();
        emit model.changed(AppState::Field::volumeTotal);
        emit model.changed(AppState::Field::volumeFree);
        emit model.changed(AppState::Field::trashBytes);
        emit model.changed(AppState::Field::cleanedBytes);
        emit model.changed(AppState::Field::earned);
        QApplication::sendPostedEvents(&view, QEvent::MetaCall);
        unchanged.add(ms(t.nsecsElapsed()));
        settle();
        unchangedPaints += counter.paints;
    }

    QuickSweepSettingsView settings(model);
    settings.show();
    settle();
    for (int round = 0; round < 50; ++round) {
        QElapsedTimer t;
        t.start();
        settings.reload();
        reload.add(ms(t.nsecsElapsed()));
    }

    std::printf("unchanged refresh (a clock on the GUI thread, no screen figure): median %.3f ms, worst %.3f ms "
                "(target 1), %d widgets repainted in 30 rounds\n",
                unchanged.median(), unchanged.worst(), unchangedPaints);
    std::printf("settings reload() (a clock on the GUI thread, no screen figure): median %.3f ms, worst %.3f ms "
                "(target 5)\n",
                reload.median(), reload.worst());
    return 0;
}

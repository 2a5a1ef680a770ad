// Quick Sweep helper speed, three figures:
//   sweep_helper_bench launch <helper> <runs>    start to a held shortcut (needs an X display and a bus)
//   sweep_helper_bench open <runs>               one opening of the panel, without showing a window, with a
//                                                1,000,000-entry index and a 5-slice snapshot in the data folder
//   sweep_helper_bench idle <helper> <seconds>   the idle helper's wake-ups (context switches of all threads)
// HOME and the XDG folders must point at a scratch folder (the script does that).
#include "SweepDelegate.h"
#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepSnapshot.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the values by copy, so sorting leaves the caller's list in run order. At least one value
// is needed, because the median, front() and back() all read an element.
void report(const char* what, std::vector<double> values, double target) {
    std::sort(values.begin(), values.end());
    // An even count takes the upper of the two middle values: 10 runs give index 5, the sixth
    // smallest.
    const double median = values[values.size() / 2];
    std::printf("  %s: median %.2f ms, min %.2f ms, max %.2f ms over %zu runs (target under %.0f ms)\n", what,
                median, values.front(), values.back(), values.size(), target);
}

// Polls about every 200 microseconds, so a launch time taken after it can be late by roughly one
// sleep plus the cost of the check.
bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        if (done()) return true;
        QThread::usleep(200);
    }
    // One last check, so a condition that came true during the final sleep still counts as met.
    return done();
}

// Waits for the process to end, not just for the bus reply, so the next run does not start beside
// the old helper. After 10 seconds without an exit the helper is killed.
void quitHelper(QProcess& helper) {
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "com.tindlewick.sweep", "/com/tindlewick/sweep", "com.tindlewick.sweep", "Quit"));
    if (!helper.waitForFinished(10000)) helper.kill();
}

// The flag carries two answers: its presence says the helper got as far as its grab, its value
// says whether the grab failed. An early return leaves a running helper to QProcess's destructor,
// which kills it.
int launch(const QString& helper, int runs) {
    PreferencesStore shared(QuickSweepSettings::suiteName);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // A flag left by the previous run would end the wait at once and give a time near zero.
        shared.remove("quickSweep.shortcutUnavailable");
        QProcess p;
        const auto start = Clock::now();
        p.start(helper, {});
        // The helper writes the flag right after its grab.
        if (!waitUntil([&] { return shared.contains("quickSweep.shortcutUnavailable"); }, 10000)) {
            std::printf("  the helper did not come up\n");
            return 1;
        }
        // The time is taken before the flag's value is read, so that second read is not part of
        // the figure.
        times.push_back(ms(Clock::now() - start));
        if (shared.boolean("quickSweep.shortcutUnavailable")) {
            std::printf("  the helper could not hold the shortcut\n");
            return 1;
        }
        quitHelper(p);
    }
    report("start to a held Ctrl+Alt+D", times, 150);
    return 0;
}

// Linux keeps these counters per thread, so the total is a sum over the process's task folders. If
// the process is gone, the folder list is empty and the result is 0.
uint64_t contextSwitches(qint64 pid) {
    uint64_t total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        std::string line;
        // The prefix tests are anchored at position 0. For "voluntary_ctxt_switches: 12" the text
        // after the colon is " 12"; stoull skips the blank and adds 12.
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoull(line.substr(line.find(':') + 1));
    }
    return total;
}

int idle(const QString& helper, int seconds) {
    PreferencesStore shared(QuickSweepSettings::suiteName);
    shared.remove("quickSweep.shortcutUnavailable");
    QProcess p;
    p.start(helper, {});
    if (!waitUntil([&] { return shared.contains("quickSweep.shortcutUnavailable"); }, 10000)) return 1;
    QThread::sleep(1);  // let start-up settle
    // The counters run from the start of the process, so this reading is also the start-up figure
    // printed below. Subtracting it leaves just the idle period.
    const uint64_t before = contextSwitches(p.processId());
    QThread::sleep(seconds);
    const uint64_t after = contextSwitches(p.processId());
    std::printf("  idle for %d s: %llu wake-ups (target at most 5 in 30 s; %llu context switches during start-up)\n",
                seconds, static_cast<unsigned long long>(after - before), static_cast<unsigned long long>(before));
    quitHelper(p);
    return 0;
}

// Stands in for the window, so the timed open() includes no drawing or showing.
struct NullPanel : SweepPanel {
    void present() override {}
    QRegion inputRegion() const override { return {}; }
    void resignKey() override {}
    void fadeOut(int) override {}
    void hideNow() override {}
};

// One 1440 x 900 screen with the pointer inside it, which makes placement the same on every
// machine.
struct FixedScreens : ScreenSource {
    QPoint pointer() const override { return {700, 450}; }
    std::vector<ScreenInfo> screens() const override { return {{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900), true}}; }
};

// Writes exactly `entries` rows with ids 1 to `entries`, the root included. A folder's row comes
// before the rows of its files.
void buildIndex(const std::string& path, int64_t entries) {
    auto index = Index::create(path);
    std::vector<Row> rows;
    Row root;
    root.id = 1;
    root.name = "/";
    root.kind = EntryKind::directory;
    rows.push_back(root);
    const int64_t perFolder = 1000;
    int64_t id = 2, folderID = 0;
    while (id <= entries) {
        // A block of 1000 ids is one folder and its 999 files: id 2 is a folder, 3 to 1001 are its
        // files, and 1002 is the next folder.
        if ((id - 2) % perFolder == 0) {
            Row folder;
            folder.id = folderID = id++;
            folder.parentID = 1;
            folder.name = "d" + std::to_string(folderID);
            folder.kind = EntryKind::directory;
            rows.push_back(folder);
            continue;
        }
        Row file;
        file.id = id++;
        file.parentID = folderID;
        file.name = "f" + std::to_string(file.id);
        file.kind = EntryKind::file;
        file.allocSize = file.logicalSize = file.totalAlloc = 4096;
        file.fileCount = 1;
        file.nlink = 1;
        rows.push_back(std::move(file));
        // Batches limit the rows held in memory. With 1,000,000 entries the twentieth batch ends
        // on the last id, so the append after the loop gets an empty list.
        if (rows.size() >= 50'000) {
            index->append(std::move(rows));
            // A moved-from vector has no guaranteed contents; clear() makes it empty for the next
            // batch.
            rows.clear();
        }
    }
    index->append(std::move(rows));
    ScanSummary summary;
    summary.root = "/";
    summary.entryCount = static_cast<uint64_t>(entries);
    index->finish(summary);
}

SweepSnapshot fiveSlices(double now) {
    SweepSnapshot s;
    s.writtenAt = now;
    s.scanID = now - 60;
    // A count above zero is what adds the sixth slice that open() checks for.
    s.reviewCount = 3;
    int64_t id = 2;
    for (int slice = 0; slice < 5; ++slice) {
        SweepSlice sl;
        sl.name = "Group " + std::to_string(slice);
        sl.reason = "Safe to remove";
        // The id carries on across slices, so none repeats: the first slice has 2 to 201, the last
        // 802 to 1001. Each slice adds up to 200 x 4096 = 819,200 bytes.
        for (int item = 0; item < 200; ++item, ++id) {
            sl.items.push_back({id, UserFolders::home() + "/.cache/g" + std::to_string(slice) + "/f" + std::to_string(id), 4096});
            sl.bytes += 4096;
        }
        s.slices.push_back(std::move(sl));
    }
    return s;
}

int open(int argc, char** argv, int runs) {
    QApplication app(argc, argv);
    // The folder must exist before the index and the snapshot are written, and both must be on
    // disk before the first timed opening.
    UserFolders::ensureDataFolder();
    const auto built = Clock::now();
    buildIndex(SweepDelegate::indexPath(), 1'000'000);
    std::printf("  (built the 1,000,000-entry index in %.0f ms)\n", ms(Clock::now() - built));
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    fiveSlices(now).write(SweepSnapshot::standardURL());

    SweepDelegate::Services s;
    s.makeHotKey = [](std::function<void()>) -> std::unique_ptr<HotKey> { return nullptr; };
    // Declared before the delegate, whose panel factory holds a reference to it, so it outlives
    // the delegate.
    size_t slices = 0;
    s.makePanel = [&slices](const SweepPlacement&, double, const std::shared_ptr<PieModel>& model)
        -> std::shared_ptr<SweepPanel> {
        slices = model->slices().size();
        return std::make_shared<NullPanel>();
    };
    s.screens = std::make_shared<FixedScreens>();
    s.observeSettings = [](std::function<void()>) { return QuickSweepSignal::Token(); };
    s.quit = [] {};
    SweepDelegate delegate(std::make_shared<QuickSweepSettings>(QuickSweepSettings::openSharedSuite()), std::move(s));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        delegate.open();
        times.push_back(ms(Clock::now() - start));
        // Closing stays outside the timed span and lets the next round open again.
        delegate.close(false, true);
    }
    // The count stays 0 if no panel was ever made, so this also catches openings that stopped
    // early.
    if (slices != 6) {  // five safe slices and the one that needs a decision
        std::printf("  the snapshot was not read (%zu slices)\n", slices);
        return 1;
    }
    report("open() up to the panel (the real model, no window)", times, 5);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // This mode creates its own QApplication, so it must branch off before the QCoreApplication
    // below: Qt allows one application object at a time.
    if (mode == "open" && argc > 2) return open(argc, argv, std::stoi(argv[2]));
    if ((mode == "launch" || mode == "idle") && argc > 3) {
        QCoreApplication app(argc, argv);
        const QString helper = QString::fromLocal8Bit(argv[2]);
        return mode == "launch" ? launch(helper, std::stoi(argv[3])) : idle(helper, std::stoi(argv[3]));
    }
    std::fprintf(stderr, "usage: sweep_helper_bench launch <helper> <runs> | open <runs> | idle <helper> <seconds>\n");
    return 2;
}

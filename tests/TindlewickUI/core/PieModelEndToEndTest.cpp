// The pie over the real sweep runner and the real thread pool: a scanned temporary home, its index, the
// test home's Trash and the snapshot file.
#include "core/FormatBytes.h"
#include "core/PieModel.h"

#include "audit/AuditLog.h"
#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "platform/UserFolders.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "sweep/SweepRunner.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace PieModelEndToEndTest {

TEST(PieModelEndToEnd, SweepsASliceIntoTheTrashAndPutsItBack) {
    TempDir dir;
    const std::string home = dir / "home";
    const std::string junk = home + "/junk/old.bin";
    // The second file has no place in the snapshot; it is there so that the home holds more than
    // junk.
    dir.write("home/junk/old.bin", 40000);
    dir.write("home/notes.txt", 100);
    const std::string indexPath = dir / "scan.sqlite";
    const std::string snapshotPath = dir / "sweep.json";

    ScanOptions options;
    options.root = home;
    // The scan has to come first: it fills the index from which the item's id is read, and its
    // start time names the scan.
    const ScanSummary summary = DiskScanner(options, Index::create(indexPath)).run();
    const auto id = Index::open(indexPath, true)->resolve(junk);
    ASSERT_TRUE(id);

    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    SweepSnapshot written;
    written.writtenAt = now;
    // The snapshot carries the start time of the scan that filled the index, which ties its item
    // ids to that index.
    written.scanID = summary.started;
    written.slices = {SweepSlice{"Junk", "Old junk.", 40960, {SweepItem{*id, junk, 40960}}}};
    written.write(snapshotPath);

    Rule rule;
    rule.id = "test:junk";
    rule.name = "Junk";
    rule.description = "Old junk.";
    rule.tier = SafetyTier::safe;
    // The classifier below gets the temporary home, so ~ stands for that folder and the rule names
    // just the junk file.
    rule.paths = {"~/junk/old.bin"};
    auto runner = std::make_shared<SweepRunner>(indexPath, home, std::make_shared<AuditLog>(dir / "audit.jsonl"));
    // Replaces the runner's classifier, so that this one rule decides and not the rules of whoever
    // runs the test.
    runner->classifier = std::make_shared<const Classifier>(std::vector<Rule>{rule}, home);

    QuickSweepSettings settings(std::make_shared<PreferencesStore>("pie-end-to-end", dir / "shared.sqlite"));
    int didChange = 0;
    // No task runner, clock or countdown is passed, so the model uses its own. The finish delay is
    // 3000 ms.
    PieModel model(SweepSnapshot::read(snapshotPath), 10'000'000'000, 100'000'000'000, runner, now, settings,
                   snapshotPath, 3000ms, [&] { ++didChange; });
    ASSERT_EQ(model.slices().size(), 1u);

    model.activate(0);
    EXPECT_TRUE(model.busy());
    // The result reaches the model through Qt's event loop, so busy() can't clear unless events
    // are processed. The 60 second limit turns a hang into a failure.
    QElapsedTimer clock;
    clock.start();
    while (model.busy() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(model.busy());

    ASSERT_TRUE(model.toast());
    // Just the start and the end are compared, because the size freed can depend on the file
    // system.
    EXPECT_TRUE(model.toast()->text.startsWith("Freed ")) << model.toast()->text.toStdString();
    EXPECT_TRUE(model.toast()->text.endsWith(" \u00B7 in the Trash")) << model.toast()->text.toStdString();
    EXPECT_TRUE(model.toast()->canUndo);
    EXPECT_EQ(model.swept(), std::set<int>{0});
    EXPECT_FALSE(fs::exists(junk));
    EXPECT_TRUE(fs::exists(UserFolders::dataHome() + "/Trash/files/old.bin"));
    const auto reduced = SweepSnapshot::read(snapshotPath);
    ASSERT_TRUE(reduced);
    // A slice whose last item is gone leaves the file altogether, while the scan's id stays.
    EXPECT_TRUE(reduced->slices.empty());
    EXPECT_EQ(reduced->scanID, summary.started);
    EXPECT_EQ(didChange, 1);

    model.undo(); // on the runner; the toast follows once it ends
    const PieToast putBack{"Put back 1 item", false, {}};
    clock.restart();
    // Waits for the toast itself, as the sweep's toast is still shown until the undo has ended.
    while (model.toast() != putBack && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(model.toast(), putBack);
    EXPECT_TRUE(fs::exists(junk));
    EXPECT_FALSE(fs::exists(UserFolders::dataHome() + "/Trash/files/old.bin"));
    // The index the programs share was given what came back: no rescan is asked for.
    EXPECT_FALSE(settings.needsRescan());
    // One call for the sweep and one for the undo.
    EXPECT_EQ(didChange, 2);
}

}  // namespace PieModelEndToEndTest

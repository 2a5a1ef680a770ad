// One user's way through a cleanup, headless, with the real runner, scanner, checks, audit log and Trash:
// scan, tick the safe things, plan, move them to the Trash, look at the history, put them back, scan and
// clean again, purge, then empty the whole Trash.
#include "CleanupFixture.h"

#include "core/QtTaskRunner.h"
#include "sweep/SweepSnapshot.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppModelEndToEndTest {

constexpr off_t megabytes30 = 30'000'000;

// A file of `size` allocated bytes that begins with its own name, so a restored copy can be told apart.
void allocate(const std::string& path, off_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fallocate(fd, 0, 0, size), 0);
    ASSERT_EQ(::pwrite(fd, path.data(), path.size(), 0), static_cast<ssize_t>(path.size()));
    ::close(fd);
}

bool startsWithItsName(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(path.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return head == path && std::filesystem::file_size(path) == static_cast<uintmax_t>(megabytes30);
}

// Runs the event loop until `done` holds, for at most two minutes.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class AppModelEndToEnd : public CleanupFixture {
protected:
    std::unique_ptr<AppModel> makeRealModel() {
        AppServices s = services();
        // The real scanner, on the private home instead of "/".
        s.scan = [this](const ScanOptions& options, const std::string& indexPath,
                        DiskScanner::ProgressFunction onProgress) {
            ScanOptions here = options;
            here.root = homePath;
            here.excluded.clear();
            here.enteredMounts = std::vector<std::string>{};
            return DiskScanner::scanResilient(here, indexPath, std::move(onProgress));
        };
        // Only the private Trash is ever emptied here.
        s.hook.emptyTrash = [] { return Trash::emptyAll({Trash::homeTrash()}, Trash::mountPoints()); };
        return std::make_unique<AppModel>(std::move(s), std::make_shared<QtTaskRunner>());
    }

    void scanAndAnalyse(AppModel& model) {
        model.startScan();
        ASSERT_TRUE(waitFor([&] { return !model.state().scanning && model.state().report; }))
            << model.state().scanError.value_or("");
    }

    // Ticks every safe suggestion, plans them and moves them to the Trash; returns once the lists and the
    // index views have taken the run in, which follows the report once the result has been painted.
    void cleanSafe(AppModel& model) {
        model.checkAllSafe();
        model.beginCleanupOfChecked();
        ASSERT_TRUE(waitFor([&] { return model.state().session.has_value(); }));
        const int64_t before = model.state().dataVersion;
        model.runCleanup(RemovalMode::trash);
        ASSERT_TRUE(waitFor([&] { return model.state().session->report.has_value(); }));
        ASSERT_TRUE(waitFor([&] { return model.state().dataVersion != before; }));
    }
};

TEST_F(AppModelEndToEnd, ScanCleanUndoCleanAgainPurgeAndEmpty) {
    const std::string pip = homePath + "/.cache/pip", models = homePath + "/.cache/models";
    allocate(pip + "/a.whl", megabytes30);
    allocate(pip + "/b.whl", megabytes30);
    allocate(models + "/weights.bin", 2 * megabytes30);
    struct stat review {};
    ASSERT_EQ(::lstat((models + "/weights.bin").c_str(), &review), 0);

    auto model = makeRealModel();
    scanAndAnalyse(*model);
    ASSERT_TRUE(suggestion(*model, pip));
    ASSERT_TRUE(suggestion(*model, models));
    EXPECT_EQ(suggestion(*model, models)->classification.tier, SafetyTier::review);

    const int64_t version = model->state().dataVersion;
    cleanSafe(*model);
    const CleanupSession session = *model->state().session;
    ASSERT_EQ(session.plan->items.size(), 1u);
    EXPECT_EQ(session.plan->items[0].path, pip);
    EXPECT_EQ(trashed(), (std::vector<std::string>{"a.whl", "b.whl"}));
    for (const char* name : {"a.whl", "b.whl"})
        EXPECT_TRUE(std::filesystem::exists(Trash::homeTrash() + "/info/" + name + ".trashinfo"));
    EXPECT_FALSE(suggestion(*model, pip));
    EXPECT_TRUE(suggestion(*model, models));
    EXPECT_EQ(model->state().dataVersion, version + 1);
    // The audit log is read on the runner: its figures follow a moment later.
    EXPECT_TRUE(waitFor([&] { return model->state().trashBytes == session.report->succeededBytes(); }));
    EXPECT_GE(model->state().trashBytes, static_cast<uint64_t>(2 * megabytes30));
    EXPECT_FALSE(model->state().index->resolve(pip + "/a.whl"));
    EXPECT_FALSE(model->state().index->resolve(pip + "/b.whl"));
    const std::optional<SweepSnapshot> snapshot = SweepSnapshot::read(SweepSnapshot::standardURL());
    ASSERT_TRUE(snapshot);
    for (const SweepSlice& slice : snapshot->slices)
        for (const SweepItem& item : slice.items) EXPECT_FALSE(item.path.starts_with(pip)) << item.path;

    model->loadHistory();
    ASSERT_TRUE(waitFor([&] { return !model->state().history.empty(); }));
    ASSERT_EQ(model->state().history.size(), 1u);
    EXPECT_EQ(model->state().history[0].id, session.report->batch);
    EXPECT_EQ(model->state().history[0].trashed, 2);
    EXPECT_EQ(model->state().history[0].undoable, 2);

    model->undoBatch(session.report->batch);
    ASSERT_TRUE(waitFor([&] { return model->state().historyMessage.has_value(); }));
    EXPECT_EQ(model->state().historyMessage, "Put 2 items back.");
    EXPECT_TRUE(startsWithItsName(pip + "/a.whl"));
    EXPECT_TRUE(startsWithItsName(pip + "/b.whl"));
    // The index holds them again, measured on disk: no rescan is advised.
    EXPECT_FALSE(model->state().needsRescan);
    EXPECT_TRUE(model->state().index->resolve(pip + "/a.whl"));
    EXPECT_TRUE(trashed().empty());

    scanAndAnalyse(*model);
    model->setSession(std::nullopt); // the sheet closed
    cleanSafe(*model);
    EXPECT_EQ(trashed(), (std::vector<std::string>{"a.whl", "b.whl"}));

    model->purgeOurTrash();
    ASSERT_TRUE(waitFor([&] { return model->state().purgeMessage.has_value(); }));
    EXPECT_TRUE(model->state().purgeMessage->starts_with("Deleted ")) << *model->state().purgeMessage;
    EXPECT_TRUE(model->state().purgeMessage->ends_with(" from the Trash.")) << *model->state().purgeMessage;
    EXPECT_TRUE(trashed().empty());
    // Until the audit log's read after the second clean lands, the figures are those after the undo (an
    // empty Trash, no clean kept): wait for the read that follows the purge.
    EXPECT_TRUE(waitFor([&] {
        return model->state().trashBytes == 0 && model->state().earned.contains(BadgeID::firstClean);
    }));
    EXPECT_TRUE(model->state().earned.contains(BadgeID::firstClean));
    EXPECT_TRUE(model->state().earned.contains(BadgeID::undoHero));

    model->setPurgeMessage(std::nullopt);
    dir.write("data/Trash/files/foreign.txt", 100);
    dir.write("data/Trash/info/foreign.txt.trashinfo", 10);
    model->emptyEntireTrash();
    ASSERT_TRUE(waitFor([&] { return model->state().purgeMessage.has_value(); }));
    EXPECT_EQ(model->state().purgeMessage, "Trash emptied.");
    EXPECT_TRUE(trashed().empty());
    model->waitForRemovalWork();

    // The review folder was never picked nor touched.
    struct stat after {};
    ASSERT_EQ(::lstat((models + "/weights.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, review.st_ino);
    EXPECT_EQ(after.st_size, review.st_size);
}

}  // namespace AppModelEndToEndTest

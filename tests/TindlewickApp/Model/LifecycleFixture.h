#pragma once
#include "IndexTestRows.h"
#include "ModelFixture.h"

#include "index/IndexError.h"
#include "platform/UserFolders.h"
#include "sweep/SweepSnapshot.h"

#include <sys/stat.h>

// A model whose scan, volume probe and helper observation are fakes: the scan answers with what the test
// queued (an index, or an error to throw), the probe answers nothing, and the data-changed handler the
// model registers is kept so the test can deliver the helper's notifications.
class LifecycleFixture : public ModelFixture {
protected:
    // What the next scan gives: a result, or an exception to throw.
    std::function<ScanResult()> nextScan = [] { return ScanResult{}; };
    int scansRun = 0;
    int volumeReads = 0;
    std::function<void()> helperSignal;
    std::unique_ptr<AppModel> model;

    AppServices lifecycleServices() {
        AppServices s = services();
        s.scan = [this](const ScanOptions& options, const std::string&, DiskScanner::ProgressFunction) {
            ++scansRun;
            EXPECT_EQ(options.root, "/");
            EXPECT_EQ(options.parallelDepth, 3);
            return nextScan();
        };
        s.volumeStats = [this](const std::string&) {
            ++volumeReads;
            return volume;
        };
        s.probeRun = [](const std::vector<std::string>&) { return std::optional<std::string>(); };
        s.lastUsed = [](const std::string&) { return std::optional<double>(); };
        s.observe = [this](QuickSweepSignal signal, std::function<void()> handler) {
            if (signal == QuickSweepSignal::dataChanged) helperSignal = std::move(handler);
            else settingsObservers.push_back(std::move(handler));
            return QuickSweepSignal::Token{};
        };
        return s;
    }

    void SetUp() override {
        ModelFixture::SetUp();
        model = std::make_unique<AppModel>(lifecycleServices(), runner);
        runner->runAll(); // the start-up read of the audit log
    }

    // The helper's data-changed notification arriving at the current clock.
    void helperPosts() {
        ASSERT_TRUE(helperSignal);
        helperSignal();
        runner->runPosts();
    }

    int dataChangedPosts() const {
        return static_cast<int>(std::count(posts.begin(), posts.end(), QuickSweepSignal::dataChanged));
    }

    // A small tree under "/" whose scan started at `started`.
    static std::vector<Row> smallTree() {
        return {folderRow(1, std::nullopt, "/", 300, 2), folderRow(2, 1, "var", 300, 2), fileRow(3, 2, "a.log", 100),
                fileRow(4, 2, "b.log", 200)};
    }

    static std::shared_ptr<Index> memoryIndex(const std::vector<Row>& rows, double started = 1'700'000'000) {
        auto index = Index::createInMemory();
        index->append(rows);
        ScanSummary s;
        s.root = "/";
        s.started = started;
        index->finish(s);
        return index;
    }

    // Writes an index file at the model's index path.
    void writeIndexFile(const std::vector<Row>& rows) {
        UserFolders::ensureDataFolder();
        auto index = Index::create(model->dbPath());
        index->append(rows);
        ScanSummary s;
        s.root = "/";
        s.started = 1'600'000'000;
        index->finish(s);
    }

    // Opens the index file and lets everything the installation started finish.
    void loadAndSettle() {
        model->loadExisting();
        runner->runAll();
    }

    static bool snapshotExists() {
        struct stat st {};
        return ::stat(SweepSnapshot::standardURL().c_str(), &st) == 0;
    }
    static std::optional<SweepSnapshot::State> snapshotState() {
        const auto snapshot = SweepSnapshot::read(SweepSnapshot::standardURL());
        if (!snapshot) return std::nullopt;
        return snapshot->state;
    }
};

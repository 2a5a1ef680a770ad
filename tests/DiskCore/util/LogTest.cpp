// The core's failures that no caller hears of leave a line in their area: one failure of each kind is
// provoked here and its line looked for.
#include "LogCapture.h"
#include "ScanFixtures.h"
#include "TempDir.h"
#include "cleanup/InterruptedRemovals.h"
#include "cleanup/TrashedItems.h"
#include "platform/PreferencesStore.h"
#include "platform/Trash.h"
#include "rules/RulesDocument.h"
#include "scan/DiskScanner.h"
#include "sweep/QuickSweepSettings.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files may not grow past `bytes` while it lives (the limit also holds for root, unlike a file's mode);
// a write beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // Lowers the soft limit and leaves the hard one alone, so that the destructor may raise it
    // again without privileges. Both the limit and the signal's handling belong to the whole
    // process, so keep its life short.
    explicit FileSizeLimit(rlim_t bytes) {
        // Ignored before the limit drops: by default SIGXFSZ ends the process at the first write
        // past the limit.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The reverse order of the constructor: the limit goes first, so the old signal handling is
    // never back while the limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Gives -1 when the file cannot be examined.
off_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The record is a batch of its own, since id and batch share one identifier; the restore test
// below finds it by that batch.
AuditRecord record(const std::string& path, const char* kind, const char* status) {
    AuditRecord r;
    r.id = r.batch = Uuid::random();
    r.date = UtcDate::now();
    r.kind = kind;
    r.path = path;
    r.bytes = 10;
    r.method = "trash";
    r.tier = "safe";
    r.status = status;
    return r;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(Log, WithoutASinkALineGoesToStderrUnderItsCategory) {
    TempDir dir;
    const std::string captured = dir / "stderr";
    // Empties what is still buffered into the real stderr, so that it does not end up in the
    // captured text.
    std::fflush(stderr);
    // Keeps the real stderr open under a second number, to be put back later. Both descriptors are
    // checked before the swap, so a failed assertion returns with stderr untouched.
    const int saved = ::dup(2);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    Log::warning(Log::Area::trash, "the purge was not recorded");
    // Must come before stderr is put back, or a buffered line would go to the real one and the
    // file would lack it.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(captured);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "tindlewick.trash: warning: the purge was not recorded\n");
}

TEST(Log, ASinkTakesTheLinesAndGivesThemBack) {
    {
        LogCapture capture;
        Log::warning(Log::Area::hotkey, "one");
        Log::warning(Log::Area::desktop, "two");
        EXPECT_EQ(capture.in(Log::Area::hotkey), std::vector<std::string>{"one"});
        EXPECT_EQ(capture.in(Log::Area::desktop), std::vector<std::string>{"two"});
        {
            // While the inner capture lives, it takes the lines in place of the outer one. When it
            // ends, the outer one gets them again: it holds "one" and "four" but not "three".
            LogCapture inner;
            Log::warning(Log::Area::hotkey, "three");
            EXPECT_EQ(inner.lines().size(), 1u);
        }
        Log::warning(Log::Area::hotkey, "four");
        EXPECT_EQ(capture.in(Log::Area::hotkey), (std::vector<std::string>{"one", "four"}));
    }
    EXPECT_STREQ(Log::categoryName(Log::Area::scan), "tindlewick.scan");
    EXPECT_STREQ(Log::categoryName(Log::Area::cleanup), "tindlewick.cleanup");
}

TEST(FailureLines, AnUnreadableRuleSaysWhich) {
    LogCapture capture;
    // The id is a number here, and the whole document is refused for it. The line counts rules
    // from one, so the first entry is "rule 1".
    EXPECT_FALSE(RulesDocument::read(R"([{"id": 7}])"));
    const auto lines = capture.in(Log::Area::rules);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(anyContains(lines, "rule 1")) << lines[0];
}

TEST(FailureLines, AStoredShortcutThatCannotBeReadFallsBackWithALine) {
    TempDir dir;
    auto suite = std::make_shared<PreferencesStore>("log-test", dir / "shared.sqlite");
    const std::string garbage = "not a shortcut";
    // Stored under the key that the settings read, as bytes that do not form a shortcut.
    suite->setData("quickSweep.combo", PreferencesStore::Data(garbage.begin(), garbage.end()));
    LogCapture capture;
    EXPECT_EQ(QuickSweepSettings(suite).combo(), HotKeyCombo::defaultCombo);
    // The line belongs to the shortcut's area, and the sweep area stays empty, so the failure is
    // reported once and not by both.
    EXPECT_EQ(capture.in(Log::Area::hotkey).size(), 1u);
    EXPECT_TRUE(capture.in(Log::Area::sweep).empty());
}

TEST(FailureLines, AScanThatGoesOnInMemoryForLackOfRoomSaysSo) {
    TempDir t;
    t.write("tree/a", 10);
    ScanOptions options;
    options.root = t / "tree";
    options.enteredMounts = std::vector<std::string>{};
    DiskScanner::Environment env;
    // Reports 1 TiB free whatever the real disk has, so the shortage comes from the next step
    // alone.
    env.availableBytes = [](const std::string&) { return uint64_t(1) << 40; };
    // Preparing the index on disk fails as if the disk were full, which makes the scan go on in
    // memory without filling anything.
    env.prepareOnDiskIndex = [](Index&) { throw IndexError::diskFull(); };
    LogCapture capture;
    const ScanResult result = DiskScanner::scanResilient(options, t / "data/scan.sqlite", nullptr, env);
    ASSERT_TRUE(result.index); // scanned in memory (and saved afterwards, with the room there is)
    const auto lines = capture.in(Log::Area::scan);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(anyContains(lines, IndexError::diskFullText)) << lines[0];
}

TEST(FailureLines, AnInterruptedCleanupThatCannotBeRecordedSaysWhy) {
    TempDir t;
    AuditLog log(t / "audit.jsonl");
    const std::string untouched = t.write("home/other", 10);
    // An intent still pending whose file was never moved: this is what a cleanup leaves when it
    // stops between writing its plan and acting on it.
    AuditRecord intent = record(untouched, "intent", "pending");
    intent.trashKey = Uuid::random();
    ASSERT_TRUE(log.append({intent}, true).ok()); // its run has no holder: it was cut short
    LogCapture capture;
    InterruptedRemovals::Result settled;
    {
        // The limit is the log's present size, so the log can be read but not grow by a single
        // byte. The block ends the limit before the checks run.
        FileSizeLimit full(rlim_t(sizeOf(log.url())));
        settled = InterruptedRemovals::settle(log, {t.mkdir("Trash")});
    }
    ASSERT_TRUE(settled.error);
    const auto lines = capture.in(Log::Area::cleanup);
    ASSERT_EQ(lines.size(), 1u);
    // The line must carry the same reason that the result returns, so the log and the caller do
    // not tell different stories.
    EXPECT_TRUE(anyContains(lines, *settled.error)) << lines[0];
}

TEST(FailureLines, ARestoreThatCannotBeRecordedSaysWhy) {
    TempDir t;
    AuditLog log(t / "audit.jsonl");
    const std::string path = t.write("projects/a.bin", 10);
    // A real move, made before the log entry because the record needs the place in the Trash and
    // the inode found there.
    const Trash::MoveResult moved = Trash::moveToTrash(path);
    ASSERT_TRUE(moved.ok) << moved.error;
    AuditRecord clean = record(path, "clean", "done");
    clean.trashedTo = moved.trashedTo;
    clean.trashedInode = AuditLog::inode(moved.trashedTo);
    ASSERT_TRUE(log.append({clean}).ok());
    LogCapture capture;
    TrashedItems::RestoreResult restored;
    {
        // Set only after the clean record is in the log; with the limit in force earlier, that
        // append would fail and there would be nothing to restore.
        FileSizeLimit full(rlim_t(sizeOf(log.url())));
        restored = TrashedItems::restore(log, clean.batch);
    }
    // The undo's intents come first: a log that takes nothing more stops it before anything moves, and
    // the undo itself says why (the user sees it), so nothing is left to a line alone.
    EXPECT_EQ(restored.restored, 0);
    ASSERT_EQ(restored.failed.size(), 1u);
    // The system's wording for EFBIG, the error that the size limit causes, so the cause reaches
    // the user unchanged.
    EXPECT_NE(restored.failed[0].find("File too large"), std::string::npos) << restored.failed[0];
    // The item is still in the Trash: nothing was moved without a record of it.
    EXPECT_TRUE(std::filesystem::exists(moved.trashedTo));
    EXPECT_TRUE(capture.in(Log::Area::trash).empty());
}

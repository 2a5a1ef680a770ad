// Every reader of the files in the data folder meets a FIFO, a link to /dev/zero and a folder in the
// file's place, and answers at once with its error.
#include "audit/AuditLog.h"
#include "index/Index.h"
#include "platform/SafeFile.h"
#include "rules/Classifier.h"
#include "sweep/SweepSnapshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace SafeFileTest {

// One thing that can stand where a data file should be. make gets the full path and creates the
// impostor there; what only labels failure messages.
struct Impostor {
    const char* what;
    std::function<void(const std::string&)> make;
};

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. The ASSERT_EQ inside the first lambda leaves only that lambda: after a failed mkfifo the
// calling test still goes on.
const std::vector<Impostor>& impostors() {
    static const std::vector<Impostor> list = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }},
    };
    return list;
}

TEST(SafeFile, OpensOnlyRegularFilesOfASaneSize) {
    TempDir dir;
    // The index gives each impostor its own name, as all of them share one folder here.
    for (size_t i = 0; i < impostors().size(); ++i) {
        const Impostor& impostor = impostors()[i];
        const std::string path = dir / ("impostor-" + std::to_string(i));
        impostor.make(path);
        auto read = SafeFile::read(path, SafeFile::documentLimit);
        EXPECT_FALSE(read.bytes) << impostor.what;
        // An impostor must not pass for an absent file: missing stays false, so a caller can tell
        // "nothing there" from "there but refused".
        EXPECT_FALSE(read.missing) << impostor.what;
        EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
    }
    // The 2048 bytes are refused whole under a limit of 1024, not cut short, and come back
    // complete under 4096.
    const std::string big = dir.write("big", 2048);
    EXPECT_FALSE(SafeFile::read(big, 1024).bytes);
    EXPECT_EQ(SafeFile::read(big, 4096).bytes, std::string(2048, 'x'));
    EXPECT_TRUE(SafeFile::open(big, SafeFile::unlimited));
    auto missing = SafeFile::read(dir / "none", SafeFile::documentLimit);
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(missing.bytes);
}

TEST(SafeFile, EveryReaderRefusesAnImpostorAtOnce) {
    for (const auto& impostor : impostors()) {
        // A new folder for each impostor, since the four file names below are the same every time
        // round.
        TempDir dir;
        SCOPED_TRACE(impostor.what);

        const std::string rules = dir / "rules.json";
        impostor.make(rules);
        auto loaded = Classifier::loadUserRules(rules, "/home/me");
        EXPECT_TRUE(loaded.unreadable);
        EXPECT_TRUE(loaded.rules.empty());
        ASSERT_EQ(loaded.problems.size(), 1u);
        // rfind with position 0 tests only the start of the text, so this is a prefix check.
        EXPECT_EQ(loaded.problems[0].rfind("rules.json can't be read (", 0), 0u) << loaded.problems[0];

        const std::string snapshot = dir / "sweep.json";
        impostor.make(snapshot);
        EXPECT_FALSE(SweepSnapshot::read(snapshot));

        const std::string log = dir / "audit.jsonl";
        impostor.make(log);
        AuditLog audit(log);
        EXPECT_TRUE(audit.records().empty());
        EXPECT_TRUE(audit.restorable().empty());
        AuditRecord r;
        r.id = r.batch = Uuid::random();
        r.kind = "clean";
        r.path = "/x";
        r.method = "trash";
        r.tier = "safe";
        r.status = "done";
        EXPECT_FALSE(audit.append({r}).ok()); // not written: reported

        const std::string index = dir / "scan.sqlite";
        impostor.make(index);
        // Opening must fail with either value of the flag.
        EXPECT_THROW(Index::open(index, true), IndexError);
        EXPECT_THROW(Index::open(index, false), IndexError);
    }
}

}  // namespace SafeFileTest

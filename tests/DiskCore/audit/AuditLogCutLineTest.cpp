// The log after a writer was cut short: its cut last line is settled, never damage for ever; and the read
// cache never takes a rewritten file for the old one grown.
#include "audit/AuditLog.h"
#include "TempDir.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

AuditRecord line(const std::string& path) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = Uuid::random();
    r.date = std::floor(UtcDate::now());
    r.kind = "clean";
    r.path = path;
    r.bytes = 100;
    r.method = "delete";
    r.tier = "safe";
    r.status = "done";
    return r;
}

// Through the read cache that repeated readers use (the History, undo), checked against a plain read.
std::vector<std::string> paths(AuditLog& log) {
    std::vector<std::string> out, plain;
    log.forEachRecord([&](const AuditRecord& r) { out.push_back(r.path); });
    for (const auto& r : log.records()) plain.push_back(r.path);
    EXPECT_EQ(out, plain);
    return out;
}

} // namespace

// A kill in the middle of a write leaves the log's last line cut. It is what a run cut short leaves, not
// damage: not counted while it is last, and once ended (by the next start's settling or the next batch)
// it stays uncounted. A broken line anywhere else still counts.
TEST(AuditLogCutLine, ACutLastLineIsSettledNotCountedAsDamage) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    std::ofstream(path) << line("/a").toJsonLine().value() << "\n" << line("/lost").toJsonLine().value().substr(0, 40);
    AuditLog log(path);
    EXPECT_EQ(log.damagedLines(), 0u);
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/a"}));

    log.endCutLine(); // as the next start does
    EXPECT_EQ(log.damagedLines(), 0u);
    log.append({line("/b")});
    EXPECT_EQ(log.damagedLines(), 0u);
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(AuditLog(path).damagedLines(), 0u) << "read afresh, too";

    // Cut again, ended by the next batch itself.
    std::ofstream(path, std::ios::app) << line("/lost").toJsonLine().value().substr(0, 50);
    log.append({line("/c")});
    EXPECT_EQ(log.damagedLines(), 0u);
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/a", "/b", "/c"}));

    // A broken line that no cut explains is damage.
    std::ofstream(path, std::ios::app) << "not json\n";
    log.append({line("/d")});
    EXPECT_EQ(log.damagedLines(), 1u);
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
}

// The same file (same inode) rewritten with other lines before the same last 64 bytes and then grown is
// read anew, not taken for the old one grown.
TEST(AuditLogCutLine, ARewrittenFileIsNotTakenForTheOldOneGrown) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    const std::string tail = line("/b").toJsonLine().value() + "\n";
    std::ofstream(path) << line("/a").toJsonLine().value() << "\n" << tail;
    AuditLog log(path);
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/a", "/b"}));
    {
        std::fstream out(path, std::ios::in | std::ios::out);
        out << line("/z").toJsonLine().value() << "\n" << tail << line("/w").toJsonLine().value() << "\n";
    }
    EXPECT_EQ(paths(log), (std::vector<std::string>{"/z", "/b", "/w"}));
    EXPECT_EQ(paths(*std::make_unique<AuditLog>(path)), (std::vector<std::string>{"/z", "/b", "/w"}));
}

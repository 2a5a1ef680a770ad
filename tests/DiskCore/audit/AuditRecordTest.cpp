/*
 * Pins down how an audit record becomes one line of JSON and how such a line is read back. Two
 * builders supply a record with nearly all its members set and one with its optionals cleared; the
 * tests change a copy, write it with toJsonLine and usually hand the text to fromJsonLine,
 * comparing whole records. Both calls give an empty result on refusal, so bad text and damaged
 * lines are tested without exceptions. nlohmann::json serves as an independent judge of the
 * output. The tests share no state, and each builds its own records.
 */
#include "audit/AuditRecord.h"
#include "util/JsonText.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace AuditRecordTest {

// Leaves trashKey and intent unset, so the golden line for this record ends at trashedInode. A
// test that needs those two sets them itself.
AuditRecord fullRecord() {
    AuditRecord r;
    r.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    r.batch = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
    r.date = *UtcDate::parse("2026-03-04T05:06:07Z");
    r.kind = "restore";
    r.path = "/home/ana/.cache/thumbnails";
    r.trashedTo = "/home/ana/.local/share/Trash/files/thumbnails";
    // The largest 64-bit unsigned value, 2^64 - 1. Passing it through a double or a signed integer
    // would change it, so an exact round trip shows that neither happens.
    r.bytes = 18446744073709551615ull;
    r.method = "restore";
    r.ruleID = "thumbnails";
    r.tier = "safe";
    r.status = "done";
    r.error = "none really";
    r.restoredRecord = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    r.trashedInode = 1234567;
    return r;
}

// Keeps the id, batch, date and path of fullRecord, so edits to those values there also change the
// golden line and the replacements that build damaged lines from this record.
AuditRecord minimalRecord() {
    AuditRecord r = fullRecord();
    r.trashedTo.reset();
    r.ruleID.reset();
    r.error.reset();
    r.restoredRecord.reset();
    r.trashedInode.reset();
    r.kind = "clean";
    r.method = "delete";
    r.bytes = 0;
    return r;
}

TEST(AuditRecord, WritesTheGoldenLines) {
    // Compares the exact bytes: member order, no spaces, upper-case UUIDs and bytes as a plain
    // number.
    EXPECT_EQ(fullRecord().toJsonLine().value(),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)"
              R"("date":"2026-03-04T05:06:07Z","kind":"restore","path":"/home/ana/.cache/thumbnails",)"
              R"("trashedTo":"/home/ana/.local/share/Trash/files/thumbnails","bytes":18446744073709551615,)"
              R"("method":"restore","ruleID":"thumbnails","tier":"safe","status":"done","error":"none really",)"
              R"("restoredRecord":"11111111-2222-4333-8444-555555555555","trashedInode":1234567})");
    // An absent optional is left out entirely rather than written as null, while a zero in bytes
    // is still written.
    EXPECT_EQ(minimalRecord().toJsonLine().value(),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)"
              R"("date":"2026-03-04T05:06:07Z","kind":"clean","path":"/home/ana/.cache/thumbnails","bytes":0,)"
              R"("method":"delete","tier":"safe","status":"done"})");
}

TEST(AuditRecord, RoundTripsEscapesUnicodeAndAbsentOptionals) {
    for (const std::string& path : {std::string("/home/ana/\"quoted\" back\\slash/new\nline\ttab\x01/"),
                                   std::string("/home/ana/Música/naïve 東京 😀.mp3"), std::string("/a/\x7f/\\/")}) {
        AuditRecord r = fullRecord();
        r.path = path;
        // The same text goes through a required member and an optional one.
        r.error = path;
        auto line = r.toJsonLine();
        ASSERT_TRUE(line);
        // Records are stored one to a line, so a newline inside a path must come out as an escape;
        // a raw one would split the record in two.
        EXPECT_EQ(line->find('\n'), std::string::npos);
        EXPECT_EQ(AuditRecord::fromJsonLine(*line), r) << *line;
        // Another JSON reader agrees on what was written.
        EXPECT_EQ(nlohmann::json::parse(*line)["path"].get<std::string>(), path);
    }
    AuditRecord m = minimalRecord();
    EXPECT_EQ(AuditRecord::fromJsonLine(m.toJsonLine().value()), m);
}

// Every text of a line is escaped as a standard JSON writer escapes it: each control character, the
// quote and the backslash, and nothing else (DEL, non-ASCII letters and slashes as they stand).
TEST(AuditRecord, WritesTextsAsAJsonWriterDoes) {
    std::string controls;
    // Starts at 1 and gives the 31 characters 0x01 to 0x1f. NUL is covered by the next text.
    for (char c = 1; c < 0x20; ++c) controls += c;
    // The explicit length keeps the NUL from ending the string early. The literal has 10
    // characters, so 11 also takes in its terminator, and the text holds one NUL inside and one at
    // its end.
    const std::vector<std::string> texts{controls, std::string("nul\0inside", 11), "\"q\" \\ / \x7f",
                                         "Música/naïve 東京 😀", "", "tab\tend\n"};
    for (const std::string& text : texts) {
        AuditRecord r = fullRecord();
        r.path = text;
        r.error = text;
        r.kind = text;
        r.trashKey = *Uuid::parse("11111111-2222-4333-8444-555555555555");
        r.intent = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
        // ordered_json keeps members in the order they are assigned, where plain json would sort
        // them by key. The assignments below must therefore follow the order in which toJsonLine
        // writes.
        nlohmann::ordered_json j;
        j["id"] = r.id.toString();
        j["batch"] = r.batch.toString();
        j["date"] = UtcDate::format(r.date);
        j["kind"] = r.kind;
        j["path"] = r.path;
        j["trashedTo"] = *r.trashedTo;
        j["bytes"] = r.bytes;
        j["method"] = r.method;
        j["ruleID"] = *r.ruleID;
        j["tier"] = r.tier;
        j["status"] = r.status;
        j["error"] = *r.error;
        j["restoredRecord"] = r.restoredRecord->toString();
        j["trashedInode"] = *r.trashedInode;
        j["trashKey"] = r.trashKey->toString();
        j["intent"] = r.intent->toString();
        EXPECT_EQ(r.toJsonLine().value(), j.dump());
        EXPECT_EQ(AuditRecord::fromJsonLine(r.toJsonLine().value()), r);
    }
}

TEST(AuditRecord, RefusesToWriteTextThatIsNotUtf8) {
    AuditRecord r = fullRecord();
    // In UTF-8 the byte 0xe9 opens a three-byte sequence, and here nothing follows it.
    r.path = "/home/ana/caf\xe9";
    EXPECT_FALSE(r.toJsonLine());
}

TEST(AuditRecord, ReadsEveryStandardJsonForm) {
    // Escaped slashes and letters, a surrogate pair, lower-case UUIDs, another key order, spacing,
    // null optionals and extra keys of every type.
    const std::string line =
        " {\"tier\" : \"review\", \"st\\u0061tus\":\"done\",\"extra\":{\"a\":[1,2.5e-3,true,false,null,{\"b\":\"\\\"\"}]},"
        "\"id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\",\"batch\":\"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9\","
        "\"date\":\"2026-03-04T05:06:07Z\",\"kind\":\"clean\",\"path\":\"\\/home\\/ana\\/caf\\u00e9 \\ud83d\\ude00\","
        "\"bytes\":42,\"method\":\"trash\",\"ruleID\":null,\"error\":null,\"trashedTo\":null,\"restoredRecord\":null,"
        "\"trashedInode\":null,\"more\":-1.5E+2}\r\n";
    // The line starts with a space and ends in a carriage return and newline, so whitespace around
    // the object must be accepted.
    auto r = AuditRecord::fromJsonLine(line);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(r->path, "/home/ana/café 😀");
    EXPECT_EQ(r->status, "done");
    EXPECT_EQ(r->tier, "review");
    EXPECT_EQ(r->bytes, 42u);
    EXPECT_FALSE(r->ruleID || r->error || r->trashedTo || r->restoredRecord || r->trashedInode);
}

TEST(AuditRecord, SkipsLinesThatAreNotAWholeRecord) {
    const std::string good = minimalRecord().toJsonLine().value();
    // Without this, the refusals below could pass merely because the unchanged line was unreadable
    // too.
    ASSERT_TRUE(AuditRecord::fromJsonLine(good));
    // Changes the first match only. If the text is not found, std::string::replace throws on npos,
    // so a stale pattern fails the test instead of testing an undamaged line.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each line has one defect. For example, 18446744073709551616 is one more than bytes can hold,
    // 1772600767 is the same moment as the date but in the wrong type, and C0 AF is a two-byte
    // spelling of a slash. An optional may be null or absent, but a malformed one spoils the whole
    // record.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"empty", ""},
        {"not an object", "[1,2]"},
        {"cut off", good.substr(0, good.size() - 5)},
        {"two objects", good + good},
        {"trailing garbage", good + "x"},
        {"without tier", replaced(R"(,"tier":"safe")", "")},
        {"without id", replaced(R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)", "")},
        {"required null", replaced(R"("kind":"clean")", R"("kind":null)")},
        {"bytes as text", replaced(R"("bytes":0)", R"("bytes":"0")")},
        {"negative bytes", replaced(R"("bytes":0)", R"("bytes":-1)")},
        {"fractional bytes", replaced(R"("bytes":0)", R"("bytes":1.5)")},
        {"bytes too large", replaced(R"("bytes":0)", R"("bytes":18446744073709551616)")},
        {"leading zero", replaced(R"("bytes":0)", R"("bytes":012)")},
        {"fractional seconds", replaced("05:06:07Z", "05:06:07.250Z")},
        {"time zone offset", replaced("05:06:07Z", "05:06:07+00:00")},
        {"date as number", replaced(R"("2026-03-04T05:06:07Z")", "1772600767")},
        {"bad uuid", replaced("E621E1F8-C36C", "E621E1F8_C36C")},
        {"bad restoredRecord", replaced(R"("status":"done")", R"("status":"done","restoredRecord":"nope")")},
        {"lone surrogate", replaced("thumbnails", "\\ud83d")},
        {"unknown escape", replaced("thumbnails", "\\x41")},
        {"raw control character", replaced("thumbnails", "a\tb")},
        {"invalid UTF-8", replaced("thumbnails", "caf\xe9")},
        {"overlong UTF-8", replaced("thumbnails", "\xc0\xaf")},
        {"single quotes", replaced(R"("tier":"safe")", R"("tier":'safe')")},
        {"trailing comma", replaced(R"("status":"done"})", R"("status":"done",})")},
    };
    for (const auto& [what, line] : bad) EXPECT_FALSE(AuditRecord::fromJsonLine(line)) << what << ": " << line;
}

TEST(AuditRecord, ReadsOutsizedLinesAndOrdinaryOnesAfterThem) {
    // A line above the reader's kept buffer size goes through a parser of its own; the next ordinary
    // line must read as before, and a line whose JSON runs on past its end must not borrow those bytes.
    AuditRecord big = fullRecord();
    // 3 << 20 is 3,145,728 characters.
    big.path = "/home/ana/" + std::string(3 << 20, 'p');
    EXPECT_EQ(AuditRecord::fromJsonLine(big.toJsonLine().value()), big);
    const std::string line = fullRecord().toJsonLine().value();
    EXPECT_EQ(AuditRecord::fromJsonLine(line), fullRecord());
    const std::string twoLines = line + "\n" + line;
    EXPECT_EQ(AuditRecord::fromJsonLine(std::string_view(twoLines).substr(0, line.size())), fullRecord());
    // The view stops just before the closing brace, yet that brace is the next byte in memory. A
    // reader that looked past the view's end would wrongly accept the line.
    EXPECT_FALSE(AuditRecord::fromJsonLine(std::string_view(twoLines).substr(0, line.size() - 1)));
}

TEST(AuditRecord, MembersOfLaterVersionsAreReadUpToTheNestingLimit) {
    // A later version's members are passed over, however they are shaped, as long as they nest no deeper
    // than any reader of ours accepts; deeper, the line is damage. Ordinary and outsized lines alike.
    for (const size_t padding : {size_t(0), size_t(2) << 20}) {
        // Inserts the member just before the closing brace; a depth of 3 gives "later":[[[]]].
        auto withMember = [&](int depth) {
            AuditRecord r = fullRecord();
            r.path += std::string(padding, 'p');
            std::string line = r.toJsonLine().value();
            line.insert(line.size() - 1, ",\"later\":" + std::string(depth, '[') + std::string(depth, ']'));
            return line;
        };
        // The record's own object takes one level, so this many arrays reach the limit exactly and
        // one more exceeds it.
        const int deepest = JsonText::deepestNesting - 1; // the record holds the member
        EXPECT_TRUE(AuditRecord::fromJsonLine(withMember(deepest))) << padding;
        EXPECT_FALSE(AuditRecord::fromJsonLine(withMember(deepest + 1))) << padding;
        EXPECT_FALSE(AuditRecord::fromJsonLine(withMember(5000))) << padding;
    }
}
}  // namespace AuditRecordTest

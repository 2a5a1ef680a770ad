/*
 * Checks the arithmetic and wording behind the disk reconciliation display without creating a
 * widget. Each test fills a Reconciliation by hand, takes one from HomeFixtures::linuxDisk(), or
 * passes plain numbers, and compares what the ReconciliationTexts functions return with fixed
 * values. The bar and card tests change one record step by step, so an expectation depends on all
 * the assignments above it.
 */
#include "HomeFixtures.h"
#include "Home/ReconciliationTexts.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace Texts = ReconciliationTexts;

namespace ReconciliationPureTest {

TEST(ReconciliationBar, ScalesToTheDiskAndMarksWideSegments) {
    Reconciliation r;
    r.volumes = {{"root", "Data", 100}};
    r.scanned = 60;
    r.containerFree = 3;
    // No capacity: the amounts are divided by 1, unnormalised.
    auto segments = Texts::bar(r, 1.0);
    EXPECT_DOUBLE_EQ(segments[0].width, 60);
    // What the volumes hold beyond the scanned amount: 100 - 60 = 40.
    EXPECT_DOUBLE_EQ(segments[1].width, 40);
    EXPECT_DOUBLE_EQ(segments[2].width, 0);
    EXPECT_DOUBLE_EQ(segments[3].width, 3);
    EXPECT_FALSE(segments[3].divider);  // exactly 3 points: no divider
    EXPECT_FALSE(segments[2].divider);

    r.containerTotal = 200;
    r.containerFree = 7;  // 7 / 200 of 100 points = 3.5 points
    segments = Texts::bar(r, 100);
    EXPECT_DOUBLE_EQ(segments[3].width, 3.5);
    // The divider needs more than 3 points, so 3.5 gets one where exactly 3 did not.
    EXPECT_TRUE(segments[3].divider);
    EXPECT_EQ(segments[0].color, Ink::Name::mint);
    EXPECT_EQ(segments[3].color, Ink::Name::paper);

    // Counted more than the file volumes hold: no orange at all.
    r.scanned = 101;
    segments = Texts::bar(r, 100);
    // 101 of 200 would be 50.5 points. The expected 50 shows the counted part capped at the 100
    // the volume holds.
    EXPECT_DOUBLE_EQ(segments[0].width, 50);
    EXPECT_DOUBLE_EQ(segments[1].width, 0);
}

TEST(ReconciliationCards, UnseenOrCountedTooMuch) {
    Reconciliation r = HomeFixtures::linuxDisk();
    r.scanned = r.fileVolumesBytes();
    EXPECT_FALSE(Texts::countedTooMuch(r));
    EXPECT_EQ(Texts::unseenBytes(r), 0u);
    r.scanned += 1;
    EXPECT_TRUE(Texts::countedTooMuch(r));
    // The difference is taken in the direction that stays positive: one byte too many gives 1, not
    // a wrapped unsigned number.
    EXPECT_EQ(Texts::unseenBytes(r), 1u);
}

TEST(ReconciliationTexts, FreeSnapshotsAndRoles) {
    EXPECT_EQ(Texts::freeNote(1'000'000), "Nothing is waiting to be cleared automatically right now.");
    EXPECT_TRUE(Texts::freeNote(1'000'001).startsWith("Another 1 MB is counted as used but the system clears it"));
    EXPECT_EQ(Texts::snapshotCause(0), "0 snapshots holding older copies of changed data");
    EXPECT_EQ(Texts::snapshotCause(1), "1 snapshot holding older copies of changed data");
    EXPECT_EQ(Texts::unreadableCause(0), "0 folders Tindlewick couldn't read");
    EXPECT_EQ(Texts::unreadableCause(12345), "12345 folders Tindlewick couldn't read");  // no digit grouping
    // The role is matched with its case, so "VM" and "vm" differ. An unknown or empty role falls
    // back to the general phrase.
    const std::pair<const char*, const char*> roles[] = {
        {"VM", "swap and sleep image, the system's extra memory"},
        {"vm", "another volume on this disk"},
        {"Reserved", "kept back by the file system for the administrator"},
        {"Unallocated", "space no partition uses"},
        {"Preboot", "startup files for the system and updates"},
        {"", "another volume on this disk"},
    };
    for (const auto& [role, phrase] : roles) EXPECT_EQ(Texts::describe(role), QString::fromUtf8(phrase)) << role;
    EXPECT_EQ(Texts::errorText(EACCES), "Permission denied");
}

TEST(ReconciliationTexts, MoreLineOnlyPastSixAndNeverWraps) {
    EXPECT_FALSE(Texts::moreLine(6, 6).has_value());
    EXPECT_FALSE(Texts::moreLine(40, 6).has_value());  // the condition looks at the list
    // Six lines are taken as shown, and the larger of count and list size is what they are
    // subtracted from: 7 - 6 = 1, 40 - 6 = 34, and for (2, 8) it is 8 - 6 = 2.
    EXPECT_EQ(Texts::moreLine(7, 7), "and 1 more");
    EXPECT_EQ(Texts::moreLine(40, 7), "and 34 more");
    EXPECT_EQ(Texts::moreLine(2, 8), "and 2 more");  // a count below the list: the list counts
}

}  // namespace ReconciliationPureTest

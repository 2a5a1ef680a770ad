// The main window's pure decisions and texts, as tables.
#include "Shell/PaneDividerDrag.h"
#include "Shell/HoverTracker.h"
#include "Shell/ShellLogic.h"

#include "core/FormatBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ShellLogic;

namespace ShellRulesTest {

TEST(ShellRules, MainAreaAndBannerFollowIndexOnboardingAccessAndPressure) {
    struct Case {
        bool index, onboarded, access, critical;
        MainArea area;
        bool banner;
    };
    const Case cases[] = {
        // Before onboarding without an index: the welcome, never the banner.
        {false, false, false, false, MainArea::onboarding, false},
        {false, false, true, false, MainArea::onboarding, false},
        {false, false, false, true, MainArea::onboarding, false},
        // Onboarded, no index: the first-scan screen; the banner without access unless the disk is critical.
        {false, true, false, false, MainArea::emptyState, true},
        {false, true, true, false, MainArea::emptyState, false},
        {false, true, false, true, MainArea::emptyState, false},
        // An index found at launch before onboarding: the explorer, and the banner without access.
        {true, false, false, false, MainArea::explorer, true},
        {true, false, true, false, MainArea::explorer, false},
        {true, true, false, true, MainArea::explorer, false},
        {true, true, false, false, MainArea::explorer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << c.onboarded << c.access << c.critical);
        EXPECT_EQ(mainAreaFor(c.index, c.onboarded), c.area);
        EXPECT_EQ(bannerVisible(c.index, c.onboarded, c.access, c.critical), c.banner);
    }
}

TEST(ShellRules, BannerTextsSayWhatIsMissing) {
    ScanSummary one;
    one.errorCount = 1;
    ScanSummary none;
    EXPECT_EQ(bannerText(std::nullopt), "File access is limited, so your home folder is missing from these results.");
    EXPECT_EQ(bannerText(one), "File access is limited, so 1 folders couldn't be read, including your home folder.");
    EXPECT_EQ(bannerText(none), "File access is limited, so some folders may be missing.");
}

TEST(ShellRules, TopBarMeasuresHaveTheirFloors) {
    EXPECT_EQ(topBarHeight(26), 78);
    EXPECT_EQ(topBarHeight(42), 78);
    EXPECT_EQ(topBarHeight(60), 96);
    EXPECT_EQ(topBarHeight(0), 78);
    // 1400 - 20 - 226 - 12 - 16 - 490 - 20: the room the wordmark and the controls leave.
    EXPECT_EQ(breadcrumbBudget(1400, 226, 490), 616);
    // Never a negative width, and never more than the room: the crumbs wrap and shorten instead.
    EXPECT_EQ(breadcrumbBudget(700, 226, 490), 0);
    EXPECT_EQ(breadcrumbBudget(0, 0, 0), 0);
}

TEST(ShellRules, ScanButtonTitleFillAndEnabling) {
    struct Case {
        bool index, rescan, scanning;
        const char* title;
        Ink::Name fill;
        bool enabled;
    };
    const Case cases[] = {
        {false, false, false, "Scan my computer", Ink::Name::mint, true},
        // Stale without an index keeps the first title but turns orange.
        {false, true, false, "Scan my computer", Ink::Name::orange, true},
        {true, false, false, "Rescan", Ink::Name::mint, true},
        {true, true, false, "Rescan needed", Ink::Name::orange, true},
        {true, false, true, "Rescan", Ink::Name::mint, false},
        {false, false, true, "Scan my computer", Ink::Name::mint, false},
    };
    for (const Case& c : cases) {
        const auto look = scanButtonLook(c.index, c.rescan, c.scanning);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.fill, c.fill) << c.title;
        EXPECT_EQ(look.enabled, c.enabled) << c.title;
    }
}

TEST(ShellRules, UsedShareAndMarker) {
    EXPECT_EQ(usedShare(0, 0), 0);                 // numbers not known yet
    EXPECT_EQ(usedShare(0, 5), 0);
    EXPECT_EQ(usedShare(100, 250), 0);             // more free than total: never negative
    EXPECT_DOUBLE_EQ(usedShare(100, 25), 0.75);
    EXPECT_EQ(usedShare(100, 0), 1);
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    EXPECT_DOUBLE_EQ(usedShare(huge, 0), 1);
    EXPECT_EQ(markerX(200, 0), -1.5);              // straddles the leading edge
    EXPECT_EQ(markerX(200, 1), 198.5);             // straddles the trailing edge
    EXPECT_EQ(markerX(200, 0.5), 98.5);
}

TEST(ShellRules, CountsCrumbsAndVolumeTexts) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(scanCountsText(std::nullopt), "Warming up");
    ScanProgress progress;
    progress.files = 1234567;
    progress.bytes = 2'500'000'000;
    progress.directories = 99;
    EXPECT_EQ(scanCountsText(progress), "1,234,567 files, " + formatBytes(2'500'000'000));
    EXPECT_EQ(crumbTitle("/"), "Computer");
    EXPECT_EQ(crumbTitle("home"), "home");
    EXPECT_EQ(crumbTitle("bad\xff"), QString::fromUtf8("bad\xef\xbf\xbd"));
    EXPECT_EQ(volumeText("ext4"), QString::fromUtf8("Computer · ext4"));
    EXPECT_EQ(volumeText(""), "Computer");
    QLocale::setDefault(QLocale::c());
}

TEST(ShellRules, RootFileSystemTypeIsTheTopMountAtRoot) {
    const std::string mountinfo =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "30 22 0:26 / /home rw shared:2 - btrfs /dev/vdb rw\n"
        "40 22 0:40 / / rw shared:3 - overlay overlay rw\n";
    EXPECT_EQ(rootFileSystemType(mountinfo), "overlay");
    EXPECT_EQ(rootFileSystemType("30 22 0:26 / /home rw shared:2 - btrfs /dev/vdb rw\n"), "");
    EXPECT_EQ(rootFileSystemType(""), "");
}

TEST(ShellRules, StoredPaneSizesFallBackOnlyForNonsense) {
    using V = PreferencesStore::Value;
    struct Case {
        std::optional<V> stored;
        double read;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::nullopt, 480},
        {V{520.0}, 520},
        {V{int64_t(600)}, 600},
        // Outside the divider's range but sane: used as stored.
        {V{200.0}, 200},
        {V{900.0}, 900},
        {V{100'000.0}, 100'000},
        {V{100'000.5}, 480},
        {V{0.0}, 480},
        {V{-3.0}, 480},
        {V{std::nan("")}, 480},
        {V{inf}, 480},
        {V{std::string("wide")}, 480},
        {V{true}, 480},
        {V{PreferencesStore::Data{1, 2}}, 480},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(storedPaneSize(cases[i].stored, 480), cases[i].read) << i;
}

TEST(ShellRules, TrashConfirmationTextsShowAFormattedZero) {
    EXPECT_EQ(purgeMessageText(0), "Delete the " + formatBytes(0) +
                                       " Tindlewick moved to the Trash, or permanently empty all Trash on this computer.");
    EXPECT_EQ(purgeOursChoice(0), "Delete Tindlewick items (" + formatBytes(0) + ")");
    EXPECT_EQ(purgeOursChoice(1'500'000), "Delete Tindlewick items (" + formatBytes(1'500'000) + ")");
}

TEST(ShellRules, ALateLeaveNeverClearsTheNewHover) {
    HoverTracker h;
    h.enter(3);
    h.enter(4);
    h.leave(3);  // the leave of tile 3 arrives after the entry into 4
    EXPECT_EQ(h.hovered(), 4);
    h.leave(4);
    EXPECT_EQ(h.hovered(), std::nullopt);
    h.enter(2);
    h.leave(2);
    h.enter(5);
    EXPECT_EQ(h.hovered(), 5);
}

TEST(ShellRules, DividerDragClampsAndFollowsBackWithinOneDrag) {
    PaneDividerDrag drag(360, 780);
    // Moving left grows the pane after the divider.
    EXPECT_EQ(drag.change(480, -100), 580);
    // Far left: stops at the upper bound; the start stays what it was when the drag began.
    EXPECT_EQ(drag.change(580, -1000), 780);
    // Back within the same drag: follows the pointer again from the start.
    EXPECT_EQ(drag.change(780, -50), 530);
    EXPECT_EQ(drag.change(530, 500), 360);
    EXPECT_EQ(drag.change(360, 0), 480);
    drag.end();
    // A new drag starts from the size then.
    EXPECT_EQ(drag.change(900, 10), 780);
    drag.end();
    EXPECT_EQ(drag.change(200, -1), 360);
}

}  // namespace ShellRulesTest

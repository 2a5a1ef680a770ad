/*
 * Checks how VolumeProbe turns the JSON answers to three diskutil questions and a scan summary
 * into a Reconciliation. The gather() cases go through FakeRun, which hands out prepared answers
 * and records the calls, so an early stop can be seen; the parse() cases pass the documents
 * directly. The fixtures depend on each other: info names disk3, and list() builds the container
 * of that name.
 */
#include "volume/VolumeProbe.h"

#include <gtest/gtest.h>

#include <map>

namespace VolumeProbeTest {

// The two free figures are equal, so nothing is purgeable unless a case raises
// volumeFreeImportant. totalAlloc comes back as scanned and errors as unreadableDirs.
ScanSummary volumeRootSummary(uint64_t totalAlloc = 1000, uint64_t errors = 0) {
    ScanSummary summary;
    summary.root = "/";
    summary.volumeFree = 500;
    summary.volumeFreeImportant = 500;
    summary.totalAlloc = totalAlloc;
    summary.errorCount = errors;
    return summary;
}

const std::string info = R"({"APFSContainerReference": "disk3"})";

// One container, disk3, holding the given volumes (JSON array text).
std::string list(const std::string& volumes) {
    // 10000 - 4000 leaves 6000 bytes in use, which the volumes of standardList fill exactly: 900 +
    // 3000 + 2000 + 100.
    return R"({"Containers": [{"ContainerReference": "disk3", "CapacityCeiling": 10000, "CapacityFree": 4000,
              "Volumes": )" + volumes + "}]}";
}

const std::string standardList = list(R"([
    {"Name": "Macintosh HD", "Roles": ["System"], "CapacityInUse": 900},
    {"Name": "Data", "Roles": ["Data", "User"], "CapacityInUse": 3000},
    {"Name": "VM", "Roles": ["VM"], "CapacityInUse": 2000},
    {"Name": "Preboot", "Roles": ["Preboot"], "CapacityInUse": 100}])");

struct FakeRun {
    // function() looks up the keys "info", "list" and "snapshots". A key that was not set yields
    // an empty optional, which stands for a failed run.
    std::map<std::string, std::optional<std::string>> answers; // by first two arguments
    std::vector<std::vector<std::string>> calls;

    // The returned function points back to this object, so the FakeRun must outlive it. Answers
    // are looked up at each call, so a case can change them between two runs.
    VolumeProbe::Run function() {
        return [this](const std::vector<std::string>& arguments) -> std::optional<std::string> {
            // Recorded before the arguments are compared, so an unexpected command is counted too.
            calls.push_back(arguments);
            if (arguments == std::vector<std::string>{"info", "-plist", "/"}) return answers["info"];
            if (arguments == std::vector<std::string>{"apfs", "list", "-plist"}) return answers["list"];
            if (arguments == std::vector<std::string>{"apfs", "listSnapshots", "-plist", "/"}) return answers["snapshots"];
            return std::nullopt;
        };
    }
};

TEST(VolumeProbe, GatherAsksThreeQuestionsAndReadsTheSummary) {
    FakeRun run;
    run.answers["info"] = info;
    run.answers["list"] = standardList;
    run.answers["snapshots"] = R"({"Snapshots": [
        {"SnapshotName": "com.apple.os.update-1", "Purgeable": false, "LimitingContainerShrink": true},
        {"Purgeable": true},
        "not a snapshot"]})";
    ScanSummary summary = volumeRootSummary(3000, 7);
    summary.volumeFreeImportant = 800;

    auto result = VolumeProbe::gather(summary, run.function());
    ASSERT_TRUE(result);
    EXPECT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(result->containerTotal, 10000u);
    EXPECT_EQ(result->containerFree, 4000u);
    // 800 - 500, the amount by which volumeFreeImportant exceeds volumeFree.
    EXPECT_EQ(result->purgeable, 300u);
    EXPECT_EQ(result->scanned, 3000u);
    EXPECT_EQ(result->unreadableDirs, 7u);
    // A snapshot list holding something other than objects is unreadable as a whole.
    EXPECT_TRUE(result->snapshots.empty());

    run.answers["snapshots"] = R"({"Snapshots": [
        {"SnapshotName": "com.apple.os.update-1", "Purgeable": false, "LimitingContainerShrink": true},
        {"Purgeable": true}]})";
    result = VolumeProbe::gather(summary, run.function());
    ASSERT_TRUE(result);
    // A missing name becomes "snapshot" and a missing flag false. The flags are Purgeable and then
    // LimitingContainerShrink.
    EXPECT_EQ(result->snapshots, (std::vector<SnapshotInfo>{{"com.apple.os.update-1", false, true}, {"snapshot", true, false}}));
}

TEST(VolumeProbe, GatherGivesNothingForOtherRootsAndFailedRuns) {
    FakeRun run;
    run.answers["info"] = info;
    run.answers["list"] = standardList;
    // Snapshots are optional: a failed run costs just their list. The info and list answers are
    // required, as the steps below show.
    run.answers["snapshots"] = std::nullopt;

    ScanSummary home = volumeRootSummary();
    home.root = "/home/ann";
    EXPECT_FALSE(VolumeProbe::gather(home, run.function()));
    EXPECT_TRUE(run.calls.empty()); // nothing started

    auto withoutSnapshots = VolumeProbe::gather(volumeRootSummary(), run.function());
    ASSERT_TRUE(withoutSnapshots);
    EXPECT_TRUE(withoutSnapshots->snapshots.empty());
    EXPECT_EQ(withoutSnapshots->volumes.size(), 4u);

    run.answers["list"] = std::nullopt;
    EXPECT_FALSE(VolumeProbe::gather(volumeRootSummary(), run.function()));
    run.answers["list"] = standardList;
    run.answers["info"] = std::nullopt;
    // Cleared so that the count below covers the last gather() alone. Info is asked first, so its
    // failure leaves one call.
    run.calls.clear();
    EXPECT_FALSE(VolumeProbe::gather(volumeRootSummary(), run.function()));
    EXPECT_EQ(run.calls.size(), 1u); // stops after the first failure
}

TEST(VolumeProbe, ParseRejectsDocumentsItCannotUse) {
    const auto summary = volumeRootSummary();
    struct Case {
        const char* what;
        // These members hide the shared info and list() inside the struct alone; the rows below
        // still use the shared ones. Each row spoils one document and keeps the other valid, so
        // the rejection can be put down to that one.
        std::string info, list;
    } cases[] = {
        {"info not JSON", "<plist/>", standardList},
        {"info not an object", R"(["disk3"])", standardList},
        {"reference not a text", R"({"APFSContainerReference": 3})", standardList},
        {"list not an object", info, "[]"},
        {"containers missing", info, R"({"Volumes": []})"},
        {"containers not all objects", info, R"({"Containers": [{"ContainerReference": "disk3"}, 1]})"},
        {"no container matches", info, R"({"Containers": [{"ContainerReference": "disk1"}, {}]})"},
    };
    for (const auto& c : cases) EXPECT_FALSE(VolumeProbe::parse(c.info, c.list, std::nullopt, summary)) << c.what;
}

TEST(VolumeProbe, ParseFindsTheMatchingContainerAmongOthers) {
    // Entries without a reference, with a number as reference or with another name are passed over
    // without spoiling the search.
    const std::string twoContainers = R"({"Containers": [
        {},
        {"ContainerReference": 7, "CapacityCeiling": 1},
        {"ContainerReference": "disk1", "CapacityCeiling": 111, "Volumes": [{"Name": "Other disk", "CapacityInUse": 1}]},
        {"ContainerReference": "disk3", "CapacityCeiling": 333, "CapacityFree": "many",
         "Volumes": [{"Name": "Mine", "Roles": ["System"], "CapacityInUse": 30}]}]})";
    auto result = VolumeProbe::parse(info, twoContainers, std::nullopt, volumeRootSummary());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->containerTotal, 333u);
    EXPECT_EQ(result->containerFree, 0u); // a text where a number belongs counts as missing
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(result->volumes.size(), 1u);
    EXPECT_EQ(result->volumes[0].name, "Mine");
}

TEST(VolumeProbe, ParseMapsVolumesWithDefaultsAndSortsThemStably) {
    // The first role decides, so ["Data", "User"] gives Data. An empty list, a list starting with
    // a number and a bare text all give Other. A missing name becomes "Volume", and -4 and 2.5
    // count as 0 because sizes are whole and not negative.
    const std::string volumes = list(R"([
        {"Name": "five", "Roles": ["Update"], "CapacityInUse": 5},
        {"Name": "five hundred", "Roles": ["Data", "User"], "CapacityInUse": 500},
        {"Name": "fifty", "Roles": [], "CapacityInUse": 50},
        {"Roles": ["Preboot"], "CapacityInUse": 50},
        {"Name": "odd roles", "Roles": [1, "System"], "CapacityInUse": -4},
        {"Name": "fraction", "Roles": "System", "CapacityInUse": 2.5}])");
    auto result = VolumeProbe::parse(info, volumes, std::nullopt, volumeRootSummary());
    ASSERT_TRUE(result);
    // Equal sizes keep their order from the document: "fifty" stays before the Preboot volume at
    // 50 bytes, and "odd roles" before "fraction" at 0.
    const std::vector<VolumeSlice> expected{{"five hundred", "Data", 500}, {"fifty", "Other", 50},
                                            {"Volume", "Preboot", 50},     {"five", "Update", 5},
                                            {"odd roles", "Other", 0},     {"fraction", "Other", 0}};
    EXPECT_EQ(result->volumes, expected);
    EXPECT_EQ(result->volumes[0].id(), "five hundredData");

    // Volumes that are not a list of objects give none, the rest still stands.
    auto noVolumes = VolumeProbe::parse(info, list(R"([{"Name": "a"}, "b"])"), std::nullopt, volumeRootSummary());
    ASSERT_TRUE(noVolumes);
    EXPECT_TRUE(noVolumes->volumes.empty());
    EXPECT_EQ(noVolumes->containerTotal, 10000u);
}

TEST(VolumeProbe, ReconciliationFigures) {
    // The snapshot document is valid JSON but a text instead of an object, which gives no
    // snapshots and leaves the other figures alone.
    auto result = VolumeProbe::parse(info, standardList, R"("not an object")", volumeRootSummary(4000));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshots.empty());
    EXPECT_EQ(result->fileVolumesBytes(), 3900u);
    EXPECT_EQ(result->otherVolumes(), (std::vector<VolumeSlice>{{"VM", "VM", 2000}, {"Preboot", "Preboot", 100}}));
    EXPECT_EQ(result->otherVolumesBytes(), 2100u);
    EXPECT_EQ(result->inUse(), 6000u);
    // 3900 - 4000, so the result has to be signed.
    EXPECT_EQ(result->unseen(), -100); // the scan counted more than the file volumes hold
    EXPECT_EQ(result->purgeable, 0u);

    Reconciliation seenLess = *result;
    seenLess.scanned = 900;
    // 3900 - 900; the figure follows the current value of scanned.
    EXPECT_EQ(seenLess.unseen(), 3000);

    ScanSummary lowImportant = volumeRootSummary();
    lowImportant.volumeFreeImportant = 100; // below the plain free figure
    // 100 - 500 would be negative, so purgeable stops at 0.
    EXPECT_EQ(VolumeProbe::parse(info, standardList, std::nullopt, lowImportant)->purgeable, 0u);

    EXPECT_TRUE((VolumeSlice{"a", "System", 1}).isFileVolume());
    // Roles are compared with case, so "system" is not a file volume.
    EXPECT_FALSE((VolumeSlice{"a", "system", 1}).isFileVolume());
}

}  // namespace VolumeProbeTest

#pragma once

// When the main program may publish a sweep snapshot or analyse again while scans come and go.
class SnapshotPolicy {
public:
    // A snapshot is published from a report only when no scan runs and a report exists.
    static bool shouldPublish(bool scanning, bool hasReport) { return !scanning && hasReport; }
    // The analysis re-runs on the helper's data-changed signal only when no scan runs and an index is open.
    static bool shouldReanalyze(bool scanning, bool hasIndex) { return !scanning && hasIndex; }
};

#pragma once
#include "sweep/SweepSlice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct SuggestionReport;

// The content of "sweep.json", the file through which the main program hands the Quick Sweep helper the
// safe cleanups of its latest analysis (or a "scanning" placeholder). Both programs read and write it.
//
// File form: one compact JSON object in UTF-8, keys sorted, "/" written as "\/", dates as
// "yyyy-MM-ddTHH:mm:ssZ":
//   {"isCritical":false,"refused":[7],"reviewCount":3,"scanID":1734000000.25,"slices":[{"bytes":600,"items":
//   [{"bytes":600,"id":42,"path":"\/home\/a\/.cache\/x"}],"name":"Caches","reason":"..."}],
//   "state":"ready","version":1,"writtenAt":"2026-12-16T09:00:00Z"}
// "scanID" is left out when there is none, "refused" when it is empty. Reading is strict: a missing key (other than "scanID" and "refused"), a value
// of the wrong type, an unknown state or another date form make the whole file unreadable. Unknown keys
// are ignored. The file is user-writable: a reader gets every slice it holds, and whoever lays slices out
// takes at most maxSlices of them.
struct SweepSnapshot {
    enum class State { ready, scanning };

    // Whether a snapshot can be offered: ready (with its age in days once it is 8 days old or more),
    // scanning (a fresh placeholder) or none.
    struct Usability {
        enum class Kind { ready, scanning, none };
        Kind kind = Kind::none;
        std::optional<int64_t> staleDays;  // ready only

        static Usability ready(std::optional<int64_t> staleDays = std::nullopt) { return {Kind::ready, staleDays}; }
        static Usability scanning() { return {Kind::scanning, std::nullopt}; }
        static Usability none() { return {Kind::none, std::nullopt}; }

        bool operator==(const Usability&) const = default;
    };

    static constexpr int64_t currentVersion = 1;
    static constexpr size_t maxSlices = 5;
    static inline const std::string otherName = "Other safe junk";
    static inline const std::string otherReason = "Smaller safe groups together";

    int64_t version = currentVersion;
    State state = State::ready;
    double writtenAt = 0;            // seconds since 1970; a reduced copy keeps its original's time
    std::optional<double> scanID;    // the scan's start time (the index summary's); none in the placeholder
    bool isCritical = false;         // the disk was critically full when the snapshot was built
    int64_t reviewCount = 0;         // review-tier suggestions in the report it was built from
    std::vector<SweepSlice> slices;  // at most maxSlices when built
    // Items of this scan that a sweep refused on disk (a folder now holding protected items, say): out of
    // the slices, and told to the main program so that its figures leave them out too. Written as
    // "refused" (a list of ids) only when there are any.
    std::set<int64_t> refused;

    // A ready snapshot from a suggestion report: one slice per group with safe items a sweep would move to
    // the Trash (never review, protected or command-cleaned items, nor paths that are not valid UTF-8,
    // which the file cannot carry and a removal would refuse), largest first; past maxSlices the smaller
    // ones merge into a last "Other safe junk" slice.
    static SweepSnapshot build(const SuggestionReport& report, std::optional<double> scanID, bool isCritical,
                               double now);
    // The placeholder written while a scan runs.
    static SweepSnapshot scanning(double now);

    // The data folder's "sweep.json".
    static std::string standardURL();

    // Writes the file atomically (a uniquely named temporary file in the same folder, then a rename),
    // creating the folder when needed. Throws std::system_error naming the failed step; the previous file
    // is then left as it was.
    void write(const std::string& path) const;
    // The snapshot in the file, or nothing for a missing, unreadable, damaged or foreign file and for
    // version 2 and above. When `path` is standardURL() and no file is there, the former product's file
    // ("Quillfen/sweep.json" in the data home) is read instead when it exists.
    static std::optional<SweepSnapshot> read(const std::string& path);
    // The same; when a file is there but gives no snapshot, `problem` says why in words for the user
    // ("it is not valid JSON"), else it is left empty.
    static std::optional<SweepSnapshot> read(const std::string& path, std::string& problem);

    // The exact file bytes. Throws std::system_error (illegal byte sequence) when a text is not valid
    // UTF-8 or the scan id is not a finite number.
    std::string encoded() const;
    // The strict reading of file bytes (no version check). Nesting deeper than the form has is refused
    // before parsing, so hostile bytes cost one linear pass; while parsing, only the form's members are
    // kept and a value of the wrong kind is dropped as it starts (the file is then foreign), so memory
    // follows the snapshot's content. `problem`, when given, says why on failure.
    static std::optional<SweepSnapshot> decoded(std::string_view bytes, std::string* problem = nullptr);

    // Fresh enough to offer at `now` (seconds since 1970)?
    Usability usable(double now) const;

    // A copy without the items whose ids are in `ids`; slices left empty are dropped, the others keep
    // name and reason with their bytes recounted. Everything else stays.
    SweepSnapshot removing(const std::set<int64_t>& ids) const;
    // removing() the items, and noting them in `refused`.
    SweepSnapshot refusing(const std::set<int64_t>& ids) const;
    // removing() the items with nothing at their path now (the last part not followed): what another
    // program took away since the scan is not offered. A path that can't be looked at stays.
    SweepSnapshot withoutGone() const;

    bool operator==(const SweepSnapshot&) const = default;
};

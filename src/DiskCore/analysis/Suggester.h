#pragma once
#include "analysis/DuplicateGroup.h"
#include "analysis/DuplicateStage.h"
#include "analysis/Suggestion.h"
#include "analysis/SuggestionReport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Classifier;
class Index;

// Runs the analyses that turn a finished scan into advice: grouped cleanup suggestions, large old files
// and duplicate files. Holds nothing between calls; every call reads the index afresh. Nothing here
// changes the disk or the index, nothing throws, and no call can be cancelled once started.
class Suggester {
public:
    // The group every large old file is listed under; the screens tell these rows apart by it.
    static constexpr std::string_view largeOldGroupName = "Large and old";

    // The last time a file was opened (seconds since 1970), or nothing. Called from any thread.
    using LastUsedFunction = std::function<std::optional<double>(const std::string& path)>;
    using DuplicateStage = ::DuplicateStage;
    using ProgressFunction = std::function<void(const DuplicateStage&)>;

    // `home` is the user's home folder as an absolute path without a trailing "/".
    Suggester(std::shared_ptr<Index> index, std::shared_ptr<const Classifier> classifier, std::string home,
              LastUsedFunction lastUsed = recentlyUsedLastUsed());

    // The default last-opened lookup: the desktop's recently-used list, read once (on first use) per
    // function value made here.
    static LastUsedFunction recentlyUsedLastUsed();

    // The suggestion walk: breadth first from the scanned root through entries of at least `minBytes`,
    // stopping at the first entry a suggesting rule matches. Only what lies inside the home folder is
    // offered (the cleaner refuses everything else), and outside it only the folders that lead to the home
    // are walked. `now` is the reference time for ages.
    SuggestionReport suggestions(uint64_t minBytes, double now) const;

    // Big single files inside the home folder unused for at least `olderThanDays` whole days: the first
    // `limit` qualifying files among the 3,000 largest, ranked by size and age. All in the group "Large and old".
    std::vector<Suggestion> largeOldFiles(uint64_t minBytes, int64_t olderThanDays, int64_t limit,
                                          double now) const;

    // Sets of byte-identical files among the user's own content in the home folder, most wasted space
    // first. `progress` is called on the calling thread.
    std::vector<DuplicateGroup> duplicates(uint64_t minBytes, const ProgressFunction& progress = {}) const;

    // Whether a path relative to the home folder is the user's own content (not hidden, not inside a
    // library, package, bundle or build folder).
    static bool isUserContent(std::string_view relativePath);

    const std::shared_ptr<Index>& index() const { return index_; }
    const std::shared_ptr<const Classifier>& classifier() const { return classifier_; }
    const std::string& home() const { return home_; }
    const LastUsedFunction& lastUsed() const { return lastUsed_; }

private:
    // The whole-file digest in hexadecimal form, or nothing when the file cannot be read to its end.
    static std::optional<std::string> fullHash(const std::string& path);

    std::shared_ptr<Index> index_;
    std::shared_ptr<const Classifier> classifier_;
    std::string home_;
    LastUsedFunction lastUsed_;
};

#pragma once
#include <stdexcept>
#include <string>
#include <utility>

// Why a sweep did not start. Each is thrown before anything is opened for writing or changed; the pie
// shows its own message for each.
class SweepError : public std::runtime_error {
public:
    enum class Kind {
        scanning,  // the snapshot is the placeholder written while a scan runs
        rescanned, // the snapshot belongs to another scan than the index on disk
        noIndex,   // there is no index to check against
        rulesUnreadable, // the user's rules file exists but cannot be read: what it protects is unknown
        rulesIncomplete, // the user's rules file loaded with problems: a rule left out may have protected something
    };

    static SweepError scanning() { return SweepError(Kind::scanning, "scanning"); }
    static SweepError rescanned() { return SweepError(Kind::rescanned, "rescanned"); }
    static SweepError noIndex() { return SweepError(Kind::noIndex, "noIndex"); }
    // `problem`: what is wrong with the rules file, as the main program shows it.
    static SweepError rulesUnreadable(const std::string& problem) {
        return SweepError(Kind::rulesUnreadable, "rulesUnreadable", problem);
    }

    // `problem`: the first of the rules file's problems, as the main program shows it.
    static SweepError rulesIncomplete(const std::string& problem) {
        return SweepError(Kind::rulesIncomplete, "rulesIncomplete", problem);
    }

    // What the helper tells the user for this error: it sends them to the main program, which shows the
    // rules file's problem.
    static constexpr const char* rulesUnreadableMessage =
        "Your rules file can't be read, so Quick Sweep won't remove anything. Open Tindlewick to see what is wrong.";
    static constexpr const char* rulesIncompleteMessage =
        "Some of your rules can't be read, so Quick Sweep won't remove anything. Open Tindlewick to see what is wrong.";
    Kind kind() const { return kind_; }
    // The rules file's problem for rulesUnreadable and rulesIncomplete; empty otherwise.
    const std::string& problem() const { return problem_; }

    bool operator==(const SweepError& other) const { return kind_ == other.kind_; }

private:
    SweepError(Kind kind, const char* name, std::string problem = {})
        : std::runtime_error(name), kind_(kind), problem_(std::move(problem)) {}
    Kind kind_;
    std::string problem_;
};

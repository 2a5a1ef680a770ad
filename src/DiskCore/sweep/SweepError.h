#pragma once
#include <stdexcept>

// Why a sweep did not start. Each is thrown before anything is opened for writing or changed; the pie
// shows its own message for each.
class SweepError : public std::runtime_error {
public:
    enum class Kind {
        scanning,  // the snapshot is the placeholder written while a scan runs
        rescanned, // the snapshot belongs to another scan than the index on disk
        noIndex,   // there is no index to check against
    };

    static SweepError scanning() { return SweepError(Kind::scanning, "scanning"); }
    static SweepError rescanned() { return SweepError(Kind::rescanned, "rescanned"); }
    static SweepError noIndex() { return SweepError(Kind::noIndex, "noIndex"); }

    Kind kind() const { return kind_; }

    bool operator==(const SweepError& other) const { return kind_ == other.kind_; }

private:
    SweepError(Kind kind, const char* name) : std::runtime_error(name), kind_(kind) {}
    Kind kind_;
};

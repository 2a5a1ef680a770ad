/*
 * Converts a signal to its names and back; fromRawValue compares against rawValue's own output, so
 * the two directions can't drift apart.
 */
#include "sweep/QuickSweepSignal.h"

namespace {
constexpr const char* kPrefix = "com.tindlewick.sweep.";
}

std::string QuickSweepSignal::memberName() const {
    return kind_ == Kind::settingsChanged ? "settingsChanged" : "dataChanged";
}

std::string QuickSweepSignal::rawValue() const { return kPrefix + memberName(); }

std::optional<QuickSweepSignal> QuickSweepSignal::fromRawValue(std::string_view raw) {
    for (QuickSweepSignal s : {settingsChanged, dataChanged})
        if (raw == s.rawValue()) return s;
    return std::nullopt;
}

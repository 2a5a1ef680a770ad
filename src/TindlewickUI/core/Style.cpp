#include "core/Style.h"

#include "platform/PreferencesStore.h"
#include "sweep/QuickSweepSettings.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// -1 until the first access has run initialCalm(), then 0 or 1.
std::atomic<int> gCalm{-1};
std::mutex gLock;       // guards the first value
std::mutex gNamesLock;  // guards the suite names

std::string& sharedSuiteName() {
    static std::string name = QuickSweepSettings::suiteName;
    return name;
}
std::string& ownSuiteName() {
    static std::string name;
    return name;
}

// Runs initialCalm() once; the caller holds gLock.
void ensureInitialised() {
    if (gCalm.load(std::memory_order_acquire) >= 0) return;
    const bool first = Style::initialCalm();
    gCalm.store(first ? 1 : 0, std::memory_order_release);
}

} // namespace

bool Style::calm() {
    const int v = gCalm.load(std::memory_order_acquire);
    if (v >= 0) return v == 1;
    std::lock_guard lock(gLock);
    ensureInitialised();
    return gCalm.load(std::memory_order_acquire) == 1;
}

void Style::setCalm(bool value) {
    std::lock_guard lock(gLock);
    ensureInitialised();
    gCalm.store(value ? 1 : 0, std::memory_order_release);
}

bool Style::initialCalm() {
    std::string shared;
    std::string own;
    {
        std::lock_guard lock(gNamesLock);
        shared = sharedSuiteName();
        own = ownSuiteName();
    }
    QuickSweepSettings settings(std::make_shared<PreferencesStore>(shared));
    if (settings.defaults()->contains("quickSweep.calm")) return settings.calm();
    if (!own.empty()) {
        try {
            PreferencesStore standard(own);
            if (auto old = standard.boolValue("calm")) settings.setCalm(*old);
        } catch (const PreferencesStore::OpenError&) {
            // No older home of the flag to move from.
        }
    }
    return settings.calm();
}

void Style::setSuites(const std::string& sharedSuite, const std::string& ownSuite) {
    std::lock_guard lock(gNamesLock);
    sharedSuiteName() = sharedSuite;
    ownSuiteName() = ownSuite;
}

void Style::setOwnSuite(const std::string& ownSuite) {
    std::lock_guard lock(gNamesLock);
    ownSuiteName() = ownSuite;
}

void Style::resetForTesting() {
    std::lock_guard lock(gLock);
    gCalm.store(-1, std::memory_order_release);
}

double Style::b(double width) { return calm() ? std::max(width * 0.66, 1.25) : width; }

double Style::s(double offset) { return calm() ? offset / 2 : offset; }

double Style::tilt(double degrees) { return calm() ? 0.0 : degrees; }

CardMetrics Style::cardMetrics(double radius, double border, double shadow) {
    return cardMetrics(radius, border, shadow, calm());
}

CardMetrics Style::cardMetrics(double radius, double border, double shadow, bool calm) {
    if (!calm) return {radius, border, shadow};
    return {std::max(radius, 6.0), border, shadow / 2};
}

/*
 * Keeps one process-wide calm flag in an atomic and derives border, shadow, tilt and card metrics
 * from it. The flag is settled under gLock by whichever comes first: a read, a write or
 * startFrom(). Later reads only load the atomic. Suite names sit behind a second lock, and names
 * set after the flag is settled do not affect it until a reset.
 */
#include "core/Style.h"

#include "core/LogCategories.h"
#include "platform/PreferencesStore.h"
#include "sweep/QuickSweepSettings.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// -1 until the first access has run initialCalm(), then 0 or 1.
std::atomic<int> gCalm{-1};
// Taken before gNamesLock when both are needed, because ensureInitialised() runs under this lock
// and initialCalm() takes the other inside it. The reverse order could deadlock.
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

// The first value, from the shared suite, or from the own suite's older key (read only when the shared suite
// holds nothing), which is then moved into the shared suite.
bool firstCalm(const std::shared_ptr<PreferencesStore>& shared, const std::function<std::optional<bool>()>& ownCalm) {
    QuickSweepSettings settings(shared);
    if (shared->contains("quickSweep.calm")) return settings.calm();
    // An older value is written to the shared suite and read back below; without one nothing is
    // written and settings.calm() supplies its default.
    if (const std::optional<bool> old = ownCalm()) settings.setCalm(*old);
    return settings.calm();
}

// Runs initialCalm() once; the caller holds gLock.
void ensureInitialised() {
    if (gCalm.load(std::memory_order_acquire) >= 0) return;
    // If this throws, gCalm stays at -1 and the next access tries again.
    const bool first = Style::initialCalm();
    gCalm.store(first ? 1 : 0, std::memory_order_release);
}

} // namespace

bool Style::calm() {
    const int v = gCalm.load(std::memory_order_acquire);
    if (v >= 0) return v == 1;
    std::lock_guard lock(gLock);
    // Checks again under the lock, so a thread that waited while another settled the flag does not
    // run initialCalm() a second time.
    ensureInitialised();
    return gCalm.load(std::memory_order_acquire) == 1;
}

void Style::setCalm(bool value) {
    std::lock_guard lock(gLock);
    // Runs even though its result is overwritten next, so the older key is still moved to the
    // shared suite. The new value itself goes only into the atomic.
    ensureInitialised();
    gCalm.store(value ? 1 : 0, std::memory_order_release);
}

bool Style::initialCalm() {
    std::string shared;
    std::string own;
    {
        // Copies both names as a pair, so the lock is not held while preferences are opened.
        std::lock_guard lock(gNamesLock);
        shared = sharedSuiteName();
        own = ownSuiteName();
    }
    return firstCalm(std::make_shared<PreferencesStore>(shared), [&own]() -> std::optional<bool> {
        if (own.empty()) return std::nullopt;
        try {
            return PreferencesStore(own).boolValue("calm");
        } catch (const PreferencesStore::OpenError& error) {
            // No older home of the flag to move from.
            qCWarning(lcDesktop) << "cannot read the older settings:" << error.what();
            return std::nullopt;
        }
    });
}

void Style::startFrom(const std::shared_ptr<PreferencesStore>& shared, PreferencesStore* own) {
    std::lock_guard lock(gLock);
    if (gCalm.load(std::memory_order_acquire) >= 0) return;
    const bool first = firstCalm(shared, [own] { return own ? own->boolValue("calm") : std::nullopt; });
    gCalm.store(first ? 1 : 0, std::memory_order_release);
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

// In the calm look 3 becomes 1.98, but 1 becomes 1.25, thicker than asked.
double Style::borderWidth(double width) { return calm() ? std::max(width * 0.66, 1.25) : width; }

double Style::shadowOffset(double offset) { return calm() ? offset / 2 : offset; }

double Style::tilt(double degrees) { return calm() ? 0.0 : degrees; }

CardMetrics Style::cardMetrics(double radius, double border, double shadow) {
    return cardMetrics(radius, border, shadow, calm());
}

CardMetrics Style::cardMetrics(double radius, double border, double shadow, bool calm) {
    if (!calm) return {radius, border, shadow};
    // Radius 4, border 2 and shadow 6 become 6, 2 and 3.
    return {std::max(radius, 6.0), border, shadow / 2};
}

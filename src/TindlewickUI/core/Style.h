#pragma once
#include "core/CardMetrics.h"

#include <memory>
#include <string>

class PreferencesStore;

// The process-wide switch between the lively look and the calm look, and the metrics that follow it.
//
// The switch has no fixed first value: the first access (a read or a write) runs initialCalm() exactly once,
// under a lock, and only then proceeds. Reads and writes belong on the GUI thread; whoever writes also
// repaints the windows.
class Style {
public:
    static bool calm();
    static void setCalm(bool value);

    // The first value: the shared suite's "quickSweep.calm" when it holds any value; otherwise the program's
    // own suite's older "calm" key, when it holds a Boolean, is moved into the shared suite; then the shared
    // setting (true when nothing is stored: a fresh installation starts calm). Throws
    // PreferencesStore::OpenError when the shared suite cannot be opened (the programs check that at
    // start-up and stop); an own suite that cannot be opened counts as holding nothing.
    static bool initialCalm();
    // Gives the switch its first value from suites a program already holds open, by the rule of
    // initialCalm() (`own` may be null: the program has none); nothing changes once the switch has a value.
    // Spares a start opening the shared suite a second time.
    static void startFrom(const std::shared_ptr<PreferencesStore>& shared, PreferencesStore* own);

    // Names the suites initialCalm() reads: the shared one (QuickSweepSettings::suiteName unless a test
    // says otherwise) and the program's own (each main names it; empty: the program has none).
    static void setSuites(const std::string& sharedSuite, const std::string& ownSuite);
    static void setOwnSuite(const std::string& ownSuite);

    // Forgets the switch's value, so the next access runs initialCalm() again. Tests only.
    static void resetForTesting();

    // Border width: unchanged in the lively look; calm: the larger of width × 0.66 and 1.25.
    static double borderWidth(double width);
    // Shadow offset: unchanged in the lively look; calm: half of it.
    static double shadowOffset(double offset);
    // Tilt in degrees: as asked in the lively look, 0 in the calm look.
    static double tilt(double degrees);
    // A card's metrics as drawn: calm halves the shadow and raises the radius to at least 6; the border is
    // used exactly as passed (callers pass borderWidth(...) themselves when they want it thinner).
    static CardMetrics cardMetrics(double radius, double border, double shadow);
    static CardMetrics cardMetrics(double radius, double border, double shadow, bool calm);
};

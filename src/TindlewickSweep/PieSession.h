#pragma once
#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepRunnerProtocol.h"
#include "sweep/SweepSnapshot.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the delegate needs of one opening's pie model: whether a sweep runs, the three callbacks the
// delegate sets, and a notification after each change of the model's state (so a closed panel's model can
// be kept until its sweep has settled).
class PieSession {
public:
    // Everything a model is built from.
    struct Inputs {
        std::optional<SweepSnapshot> snapshot;
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        std::shared_ptr<SweepRunnerProtocol> runner;
        double now = 0;
        std::shared_ptr<QuickSweepSettings> settings;
        std::string snapshotURL;
        std::chrono::milliseconds finishDelay{3000};
    };

    virtual ~PieSession() = default;

    // True while a sweep runs (its result not yet applied).
    virtual bool busy() const = 0;

    std::function<void()> onOpenApp;
    std::function<void()> onOpenNeedsCall;
    std::function<void()> onFinished;
    // Called after each change of the model's state, busy included.
    std::function<void()> onChanged;
};

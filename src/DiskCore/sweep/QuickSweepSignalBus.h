#pragma once
// Internal to the signal layer and its tests: the same posting and observing as QuickSweepSignal, on a
// private, named connection to the session bus instead of the process's shared one. A test uses it to
// stand for a second program on the bus.
#include "sweep/QuickSweepSignal.h"

#include <functional>
#include <string>

namespace QuickSweepSignalBus {
void postOn(const std::string& connectionName, QuickSweepSignal signal);
QuickSweepSignal::Token observeOn(const std::string& connectionName, QuickSweepSignal signal,
                                  std::function<void()> handler);
} // namespace QuickSweepSignalBus

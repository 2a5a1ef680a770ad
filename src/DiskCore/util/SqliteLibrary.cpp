#include "util/SqliteLibrary.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace {
std::once_flag prepared;
std::atomic<bool> statisticsOff{false};
} // namespace

void SqliteLibrary::prepare() {
    std::call_once(prepared, [] {
        // Only before the library's initialisation, which the first connection's open does; later the call is
        // refused and the statistics stay as they were.
        statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    });
}

bool SqliteLibrary::memoryStatisticsOff() { return statisticsOff; }

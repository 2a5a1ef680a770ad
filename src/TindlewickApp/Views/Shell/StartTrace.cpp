/*
 * Measures each mark against one origin: the setting and the origin are function statics, worked
 * out on the first call and kept, so later marks share the same zero.
 */
#include "Shell/StartTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

void StartTrace::mark(const char* name) {
    static const char* const setting = std::getenv("TINDLEWICK_START_TRACE");
    if (!setting) return;
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // `now` here is the first mark's time; when `given` is refused, that mark prints 0.0.
    static const long long origin = [now] {
        char* end = nullptr;
        const long long given = std::strtoll(setting, &end, 10);
        // A time more than a minute before the first mark is not a start time.
        return end && *end == '\0' && given <= now && now - given < 60'000'000'000LL ? given : now;
    }();
    std::fprintf(stderr, "start-trace %s %.1f\n", name, double(now - origin) / 1e6);
}

#pragma once

// Marks of the program's start, for finding where the time before the first frame goes. Silent unless the
// environment variable TINDLEWICK_START_TRACE is set: then each mark prints "start-trace NAME MS" to standard
// error, MS counted from the wall-clock time in nanoseconds that the variable holds (as `date +%s%N` gives it
// just before the program is started), or from the first mark when the variable holds anything else.
class StartTrace {
public:
    StartTrace() = delete;
    static void mark(const char* name);
};

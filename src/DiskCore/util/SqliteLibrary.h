#pragma once

// The process-wide set-up of the SQLite library, made once before its first connection opens.
class SqliteLibrary {
public:
    SqliteLibrary() = delete;
    // Without memory statistics: with them, every allocation and release of every connection, on every
    // thread, takes one lock of the library's own, so a connection on the GUI thread waits for the analyses'
    // connections on the pool. Nothing here reads the statistics or sets a heap limit. Safe on any thread;
    // the first call wins, and a call after a connection was opened changes nothing.
    static void prepare();
    // Whether the statistics are off, as prepare() leaves them (for tests).
    static bool memoryStatisticsOff();
};

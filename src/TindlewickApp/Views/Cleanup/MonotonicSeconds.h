#pragma once
#include <QElapsedTimer>

// Seconds on a monotonic clock since its first use: the default clock of the celebrations.
inline double monotonicSeconds() {
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(since.nsecsElapsed()) / 1e9;
}

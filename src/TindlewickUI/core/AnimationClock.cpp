/*
 * Reads the installed source if there is one, else the seconds since the monotonic clock was first
 * read, so only differences between readings mean anything.
 */
#include "core/AnimationClock.h"

#include <QElapsedTimer>

namespace {

AnimationClock::Source& replacement() {
    static AnimationClock::Source source;
    return source;
}

double monotonic() {
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(since.nsecsElapsed()) / 1e9;
}

} // namespace

double AnimationClock::now() { return replacement() ? replacement()() : monotonic(); }

void AnimationClock::setSource(Source source) { replacement() = std::move(source); }

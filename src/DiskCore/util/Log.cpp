/*
 * Passes each warning to one process-wide sink, kept under a mutex, or formats it for stderr.
 */
#include "util/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex gLock;
Log::Sink gSink;

void toStderr(Log::Area area, std::string_view text) {
    std::string line = Log::categoryName(area);
    line += ": warning: ";
    line += text;
    line += '\n';
    // One write for the whole line, so lines from several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void Log::warning(Area area, std::string_view text) {
    Sink sink;
    {
        // Copied under the lock but called after its release, so a sink may itself log or call
        // setSink() without deadlock; a replaced sink can therefore still be running after
        // setSink() returns.
        std::lock_guard lock(gLock);
        sink = gSink;
    }
    if (sink) sink(area, text);
    else toStderr(area, text);
}

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(gLock);
    std::swap(sink, gSink);
    return sink;
}

const char* Log::categoryName(Area area) {
    switch (area) {
    case Area::scan: return "tindlewick.scan";
    case Area::index: return "tindlewick.index";
    case Area::rules: return "tindlewick.rules";
    case Area::cleanup: return "tindlewick.cleanup";
    case Area::trash: return "tindlewick.trash";
    case Area::sweep: return "tindlewick.sweep";
    case Area::hotkey: return "tindlewick.hotkey";
    case Area::desktop: return "tindlewick.desktop";
    }
    return "tindlewick";
}

#pragma once
#include <functional>
#include <string>
#include <string_view>

// Where the core's failures that it does not hand back go: a line per failure, with its reason, in one
// of the product's areas. Without a sink set, the lines go to stderr as
// "tindlewick.<area>: warning: <text>"; the programs route them into their logging categories at start.
// Safe from any thread; the sink is called on the thread that failed.
class Log {
public:
    enum class Area { scan, index, rules, cleanup, trash, sweep, hotkey, desktop };
    using Sink = std::function<void(Area, std::string_view text)>;

    static void warning(Area area, std::string_view text);

    // Replaces the sink and returns the one it replaces; an empty sink restores stderr.
    static Sink setSink(Sink sink);

    // "tindlewick.scan" and so on: the category each area is written under.
    static const char* categoryName(Area area);
};

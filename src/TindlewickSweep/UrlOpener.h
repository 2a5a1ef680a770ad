#pragma once
#include <QString>

// Hands a "tindlewick:" URL to the main program: over its bus name when it runs, else by starting
// `tindlewick <url>` from the helper's own folder (no shell), else through the desktop's URL handler.
// Failures are ignored: the caller closes its panel either way.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& url);

    // The main program's bus name and the method that takes a URL.
    static constexpr const char* mainService = "com.tindlewick.Tindlewick";
    static constexpr const char* mainPath = "/com/tindlewick/Tindlewick";
    static constexpr const char* mainInterface = "com.tindlewick.Tindlewick";
};

/*
 * Defines the logging categories and joins the core's log to them: routeCore() installs a sink
 * that finds the category of a message's area and writes the text there as a warning.
 */
#include "core/LogCategories.h"

#include "util/Log.h"

#include <QString>

Q_LOGGING_CATEGORY(lcScan, "tindlewick.scan")
Q_LOGGING_CATEGORY(lcIndex, "tindlewick.index")
Q_LOGGING_CATEGORY(lcRules, "tindlewick.rules")
Q_LOGGING_CATEGORY(lcCleanup, "tindlewick.cleanup")
Q_LOGGING_CATEGORY(lcTrash, "tindlewick.trash")
Q_LOGGING_CATEGORY(lcSweep, "tindlewick.sweep")
Q_LOGGING_CATEGORY(lcHotkey, "tindlewick.hotkey")
Q_LOGGING_CATEGORY(lcDesktop, "tindlewick.desktop")

namespace {

// Without a default case the compiler can warn about an area that has none; the last return covers
// a value outside the enum.
const QLoggingCategory& categoryOf(Log::Area area) {
    switch (area) {
    case Log::Area::scan: return lcScan();
    case Log::Area::index: return lcIndex();
    case Log::Area::rules: return lcRules();
    case Log::Area::cleanup: return lcCleanup();
    case Log::Area::trash: return lcTrash();
    case Log::Area::sweep: return lcSweep();
    case Log::Area::hotkey: return lcHotkey();
    case Log::Area::desktop: return lcDesktop();
    }
    return lcScan();
}

} // namespace

void LogCategories::routeCore() {
    Log::setSink([](Log::Area area, std::string_view text) {
        // The length is passed because a string_view need not end in a null byte. When the
        // category's warnings are off, the macro skips the conversion too.
        qCWarning(categoryOf(area)).noquote() << QString::fromUtf8(text.data(), qsizetype(text.size()));
    });
}

#pragma once
#include <QLoggingCategory>

// The programs' logging categories, one per area: warnings for failures that are not shown to the user
// reach the journal or stderr under these names (QT_LOGGING_RULES selects them).
Q_DECLARE_LOGGING_CATEGORY(lcScan)
Q_DECLARE_LOGGING_CATEGORY(lcIndex)
Q_DECLARE_LOGGING_CATEGORY(lcRules)
Q_DECLARE_LOGGING_CATEGORY(lcCleanup)
Q_DECLARE_LOGGING_CATEGORY(lcTrash)
Q_DECLARE_LOGGING_CATEGORY(lcSweep)
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

class LogCategories {
public:
    // Sends the core's warnings (util/Log) into the category of their area; each program calls it at start.
    static void routeCore();
};

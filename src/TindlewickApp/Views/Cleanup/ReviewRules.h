#pragma once
#include "Model/CleanupSession.h"

#include "cleanup/RemovalMode.h"
#include "core/Ink.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the review page of the cleanup sheet shows below its list, for one session, mode, typed word and
// free space: which lines appear, the confirm button's title, colour and whether it can be pressed.
struct ReviewFooter {
    bool showsModes = false;               // the two mode buttons (the plan frees bytes)
    std::optional<QString> freeSpaceLine;  // trash or permanent wording
    std::optional<QString> criticalLine;   // critical disk, all safe, permanent
    bool showsWordRow = false;             // the typed confirmation
    bool showsBar = false;                 // running
    QString goTitle;
    Ink::Name goFill = Ink::Name::mint;
    bool goEnabled = false;
};

// The rules of the review page, kept apart from its widgets.
namespace ReviewRules {

inline const QString wordPrompt = QString::fromUtf8("Type \u201cdelete\u201d to confirm:");
inline const QString word = QStringLiteral("delete");

// "<size> across <n> items, <c> commands, <r> refused", or "Nothing to clean.".
QString summary(const CleanupPlan& plan);
// Permanent mode, bytes to free, and not (critical with every item safe).
bool needsTypedWord(const CleanupPlan& plan, const CleanupSession& session, RemovalMode mode);
// "Run it", "Delete <size>" or "Move to Trash".
QString goTitle(const CleanupPlan& plan, RemovalMode mode);
// The typed text in lower case is exactly "delete".
bool wordMatches(const QString& typed);
bool goEnabled(const CleanupSession& session, RemovalMode mode, const QString& typed);
// The mode a session starts in: permanent on a critically full disk when the plan frees bytes; a plan that
// frees nothing is never deleted for good without being asked, so it starts in the Trash.
RemovalMode initialMode(const CleanupSession& session);
ReviewFooter footer(const CleanupSession& session, RemovalMode mode, const QString& typed, uint64_t volumeFree);

} // namespace ReviewRules

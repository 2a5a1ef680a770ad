/*
 * Derives the review page's wording and switches from its arguments alone, keeping no state
 * between calls. footer() brings the other rules together, and the plan's total bytes steer much
 * of it: a total of zero hides the mode buttons and asks for no typed word. The session's plan
 * pointer is followed unchecked, so it must be set.
 */
#include "Cleanup/ReviewRules.h"

#include "core/FormatBytes.h"

#include <QStringList>

#include "util/SaturatingAdd.h"

namespace {

QString counted(qsizetype n, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

namespace ReviewRules {

QString summary(const CleanupPlan& plan) {
    QStringList parts;
    if (const uint64_t total = plan.totalBytes(); total > 0) {
        // Items with a command are left out, as commands get their own part: 5 items of which 2
        // have a command read "across 3 items".
        qsizetype trashable = 0;
        for (const auto& item : plan.items)
            if (!item.command) ++trashable;
        parts << formatBytes(total) + QStringLiteral(" across ") + counted(trashable, "item");
    }
    if (const auto commands = plan.commands(); !commands.empty())
        parts << counted(qsizetype(commands.size()), "command");
    if (!plan.blocked.empty()) parts << QStringLiteral("%1 refused").arg(plan.blocked.size());
    if (parts.isEmpty()) return QStringLiteral("Nothing to clean.");
    return parts.join(QStringLiteral(", "));
}

bool needsTypedWord(const CleanupPlan& plan, const CleanupSession& session, RemovalMode mode) {
    if (mode != RemovalMode::permanent) return false;
    if (plan.totalBytes() == 0) return false;
    if (!session.critical) return true;
    // On a critical disk one item outside the safe tier is enough to ask for the word. Refused
    // entries play no part, as only plan.items is searched.
    for (const auto& item : plan.items)
        if (item.classification.tier != SafetyTier::safe) return true;
    return false;
}

QString goTitle(const CleanupPlan& plan, RemovalMode mode) {
    const uint64_t total = plan.totalBytes();
    // Tested before the mode, so a plan with commands and no bytes to free reads "Run it" in
    // permanent mode too.
    if (total == 0 && !plan.commands().empty()) return QStringLiteral("Run it");
    if (mode == RemovalMode::permanent) return QStringLiteral("Delete ") + formatBytes(total);
    return QStringLiteral("Move to Trash");
}

// Nothing is trimmed: "DELETE" matches, "delete " with a trailing space does not.
bool wordMatches(const QString& typed) { return typed.toLower() == word; }

bool goEnabled(const CleanupSession& session, RemovalMode mode, const QString& typed) {
    // While a run is going the button stays off even with the right word typed, so the same plan
    // can't be confirmed twice.
    if (session.plan->isEmpty() || session.running) return false;
    return !needsTypedWord(*session.plan, session, mode) || wordMatches(typed);
}

RemovalMode initialMode(const CleanupSession& session) {
    return session.critical && session.plan->totalBytes() > 0 ? RemovalMode::permanent : RemovalMode::trash;
}

ReviewFooter footer(const CleanupSession& session, RemovalMode mode, const QString& typed, uint64_t volumeFree) {
    const CleanupPlan& plan = *session.plan;
    const uint64_t total = plan.totalBytes();
    ReviewFooter f;
    f.showsModes = total > 0;
    if (f.showsModes) {
        const QString now = formatBytes(volumeFree);
        const QString after = formatBytes(saturatingAdd(volumeFree, total));
        // Decides between two lines: in permanent mode on a critical disk, either the word row or
        // the reassuring line appears, not both.
        const bool typedWord = needsTypedWord(plan, session, mode);
        if (mode == RemovalMode::trash) {
            f.freeSpaceLine = QStringLiteral("Free space stays at %1 until you empty the Trash, then it becomes about %2.")
                                  .arg(now, after);
        } else {
            f.freeSpaceLine = QStringLiteral("Free space goes from %1 to about %2.").arg(now, after);
            if (session.critical && !typedWord)
                f.criticalLine = QStringLiteral("Your disk is almost full, so the Trash would free nothing. These are "
                                                "all safe to remove: caches and files that get rebuilt on demand.");
            f.showsWordRow = typedWord;
        }
    }
    f.showsBar = session.running;
    f.goTitle = goTitle(plan, mode);
    f.goFill = mode == RemovalMode::trash ? Ink::Name::mint : Ink::Name::red;
    f.goEnabled = goEnabled(session, mode, typed);
    return f;
}

} // namespace ReviewRules

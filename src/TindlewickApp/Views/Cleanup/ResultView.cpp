/*
 * Turns a report, a session and the model's values into the plain data a result page shows,
 * without touching a widget. resultView sorts the outcomes into row groups first, because the
 * stamp, its colour and the confetti follow from which groups are empty. The small static
 * functions give the text and fill of a single row, and kindOf is the one place that decides which
 * group an outcome belongs to.
 */
#include "Cleanup/ResultView.h"

#include "core/FormatBytes.h"
#include "progress/Achievements.h"
#include "progress/Progression.h"

ResultView::RowKind ResultView::kindOf(const CleanupOutcome& outcome) {
    if (outcome.status.isFailed()) return RowKind::failed;
    if (outcome.status.isSkipped()) return RowKind::skipped;
    // Whatever is neither failed nor skipped counts as done.
    return RowKind::done;
}

std::optional<QString> ResultView::rowDetail(const CleanupOutcome& outcome) {
    if (outcome.status.isFailed()) return QString::fromStdString(outcome.status.text);
    if (outcome.status.isSkipped()) return QStringLiteral("Skipped: ") + QString::fromStdString(outcome.status.text);
    // No detail means a done row; the row delegate then draws the path and the amount on one line.
    return std::nullopt;
}

QString ResultView::rowAmount(const CleanupOutcome& outcome) {
    return outcome.method == "command" ? QStringLiteral("ran") : formatBytes(outcome.bytes);
}

Ink::Name ResultView::rowFill(RowKind kind) {
    switch (kind) {
    case RowKind::failed: return Ink::Name::red;
    case RowKind::skipped: return Ink::Name::hover;
    case RowKind::done: break;
    }
    return Ink::Name::paper;
}

ResultView resultView(const CleanupReport& report, const CleanupSession& session, const ResultView::ModelValues& model) {
    ResultView v;
    const auto& outcomes = report.outcomes;
    const uint64_t freed = report.succeededBytes();

    std::vector<std::size_t> skipped, done;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        switch (ResultView::kindOf(outcomes[i])) {
        case ResultView::RowKind::failed: v.rows.push_back(i); break;
        case ResultView::RowKind::skipped: skipped.push_back(i); break;
        case ResultView::RowKind::done:
            // Only done rows are capped at doneShown; failures and skipped items are all listed.
            // The freed total comes from the report, so the cap does not lower it.
            if (done.size() < ResultView::doneShown) done.push_back(i);
            break;
        }
    }
    // Nothing moved (the log could not be written, every item was skipped): no cheer for it.
    const bool anythingDone = !done.empty();
    v.nothingMoved = !anythingDone;
    // Must be read before the inserts below, while rows holds failures only. Three done and one
    // skipped is still clean; three done and one failed is "Mostly cleaned"; two skipped and
    // nothing else is "Nothing moved".
    v.clean = v.rows.empty() && anythingDone;
    v.rows.insert(v.rows.end(), skipped.begin(), skipped.end());
    v.rows.insert(v.rows.end(), done.begin(), done.end());

    v.stamp = v.clean ? QStringLiteral("Cleaned!") : v.nothingMoved ? QStringLiteral("Nothing moved") : QStringLiteral("Mostly cleaned");
    v.stampFill = v.clean ? Ink::Name::mint : Ink::Name::orange;
    v.countTo = freed;
    v.countWord = report.mode == RemovalMode::permanent ? QStringLiteral("deleted") : QStringLiteral("moved to the Trash");

    const Level before = Progression::level(session.cleanedBefore);
    const Level now = Progression::level(model.cleanedBytes);
    // Rising several levels at once still gives one line, naming the level reached.
    if (before.number < now.number)
        v.levelUp = QStringLiteral("Level up! You're now %1.").arg(QString::fromStdString(now.name));

    for (BadgeID id : model.newBadges) {
        const Badge badge = Achievements::info(id);
        v.chips.push_back({QString::fromStdString(badge.symbol), QString::fromStdString(badge.title)});
    }

    // A Trash run that freed 0 bytes gets neither the note nor Undo.
    const bool trashed = report.mode == RemovalMode::trash && freed > 0;
    v.showsTrashNote = trashed;
    // Set but zero still gives a line, "Put 0 items back where they were."; only an unset count
    // gives none.
    if (session.restoredCount) {
        const int n = *session.restoredCount;
        v.restoredLine = QStringLiteral("Put %1 %2 back where they were.").arg(n).arg(n == 1 ? "item" : "items");
    }
    if (auto problem = report.recordingProblem()) v.recordingProblem = QString::fromStdString(*problem);
    // A clean run that freed 0 bytes keeps its "Cleaned!" stamp but gets no confetti.
    v.confetti = v.clean && freed > 0;
    // Undo finds the items through their records: it is offered for what was recorded, and says why not.
    v.undo = trashed && session.offersUndo(report);
    v.undoing = session.undoing;
    if (auto withheld = session.undoWithheld(report)) v.undoWithheld = QString::fromStdString(*withheld);
    v.rescan = model.needsRescan;
    return v;
}

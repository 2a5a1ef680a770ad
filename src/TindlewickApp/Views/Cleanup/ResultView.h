#pragma once
#include "Model/CleanupSession.h"

#include "core/Ink.h"
#include "progress/BadgeID.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Everything the result page of the cleanup sheet shows for one report: texts, colours and which parts
// appear. The outcome rows are indices into the report's outcomes (failures, then skipped, then the first
// 100 done), so a run over many thousands of items is listed without copying it.
struct ResultView {
    struct Chip {
        QString symbol;
        QString title;
    };
    enum class RowKind { failed, skipped, done };

    static constexpr std::size_t doneShown = 100;
    static inline const QString trashNote = QStringLiteral(
        "The totals on screen are already updated. Free space returns once the Trash is emptied; until then you "
        "can undo.");

    bool clean = true;
    // No item went anywhere (every one skipped, or none at all).
    bool nothingMoved = false;
    QString stamp;
    Ink::Name stampFill = Ink::Name::mint;
    uint64_t countTo = 0;
    QString countWord;
    std::optional<QString> levelUp;
    std::vector<Chip> chips;
    bool showsTrashNote = false;
    std::optional<QString> restoredLine;
    std::optional<QString> recordingProblem;
    // Why Undo is not offered for every item that went to the Trash (what was not recorded can't be found).
    std::optional<QString> undoWithheld;
    bool confetti = false;
    bool undo = false;
    // Its items are being put back: the striped bar and "Putting items back…" stand where Undo was.
    bool undoing = false;
    bool rescan = false;
    std::vector<std::size_t> rows;

    // The values of the model the page reads besides the session.
    struct ModelValues {
        uint64_t cleanedBytes = 0;
        std::vector<BadgeID> newBadges;
        bool needsRescan = false;
    };

    static RowKind kindOf(const CleanupOutcome& outcome);
    // The second line of a failed or skipped row; nothing for a done row.
    static std::optional<QString> rowDetail(const CleanupOutcome& outcome);
    // The right-hand text of a done row: "ran" for a command, else the size.
    static QString rowAmount(const CleanupOutcome& outcome);
    static Ink::Name rowFill(RowKind kind);
};

ResultView resultView(const CleanupReport& report, const CleanupSession& session, const ResultView::ModelValues& model);

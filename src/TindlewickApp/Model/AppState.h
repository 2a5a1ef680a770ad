#pragma once
#include "Model/BigFile.h"
#include "Model/CleanupSession.h"
#include "Model/Crumb.h"
#include "Model/HistoryBatch.h"
#include "Model/QuickSweepStatus.h"
#include "Model/RulesStatus.h"
#include "Model/SearchHit.h"
#include "Model/SearchKind.h"
#include "Model/SideMode.h"

#include "analysis/DuplicateGroup.h"
#include "analysis/Suggestion.h"
#include "analysis/SuggestionReport.h"
#include "index/EntryInfo.h"
#include "index/Index.h"
#include "index/ScanErrorInfo.h"
#include "index/ScanSummary.h"
#include "progress/BadgeID.h"
#include "rules/Classification.h"
#include "scan/ScanProgress.h"
#include "volume/Reconciliation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// Everything the main program's screens show, as one plain value. The model owns the one instance and
// announces each assignment of a member with the member's Field. Texts are UTF-8; names and paths from
// the disk are bytes, decoded only for display.
struct AppState {
    // One value per member, in declaration order.
    enum class Field {
        index, summary, current, children, childrenNotShown, breadcrumb, selected, tiers, generation, mode, report, oldFiles,
        dupGroups, dupStatus, biggestMine, history, historyDamagedLines, historyMessage, undoing, analyzing, checked, session, needsRescan,
        volumeTotal, volumeFree, trashBytes, calm, cleanedBytes, earned, newBadges, ranDuplicates, dataVersion,
        confirmPurge, purgeMessage, unreadable, reconciliation, showReconciliation, onboarded, quickSweepOffered,
        quickSweepOfferError, showQuickSweepPrompt, scrollToNeedsCall, scanning, progress, scanError,
        scanNotSaved, hasFullDiskAccess, searchText, searchKind, minSizeMB, searchHits, rulesStatus, accessCommand,
        quickSweep,
    };

    std::shared_ptr<Index> index;                           // the open scan index
    std::optional<ScanSummary> summary;                     // its summary
    std::optional<EntryInfo> current;                       // the folder shown
    std::vector<EntryInfo> children;                        // its children, largest first, at most 3,000
    int64_t childrenNotShown = 0;                           // its smaller children beyond those
    std::vector<Crumb> breadcrumb;                          // root first, down to `current`
    std::optional<EntryInfo> selected;                      // the entry the inspector shows
    std::unordered_map<int64_t, Classification> tiers;      // the classification of each child
    int64_t generation = 0;                                 // raised when an index is installed or a scan starts
    SideMode mode = SideMode::home;                         // the side tab shown
    std::optional<SuggestionReport> report;                 // the latest suggestion analysis
    std::optional<std::vector<Suggestion>> oldFiles;        // large old files, once per index
    std::optional<std::vector<DuplicateGroup>> dupGroups;   // the last duplicate search's groups
    std::optional<std::string> dupStatus;                   // progress line of a running duplicate search
    std::vector<BigFile> biggestMine;                       // up to 6 largest files of the user's own folders
    std::vector<HistoryBatch> history;                      // cleanup history, newest first
    uint64_t historyDamagedLines = 0;                       // lines of the audit log the history could not read
    std::optional<std::string> historyMessage;              // outcome of a history undo
    std::set<Uuid> undoing;                                 // batches being put back now (history or sheet)
    bool analyzing = false;                                 // a suggestion analysis runs
    std::set<int64_t> checked;                              // suggestions ticked by the user
    std::optional<CleanupSession> session;                  // the open cleanup session
    bool needsRescan = false;                               // the index no longer matches the disk
    uint64_t volumeTotal = 0;                               // size of the volume holding "/"
    uint64_t volumeFree = 0;                                // its free bytes
    uint64_t trashBytes = 0;                                // bytes of our removals that can still be put back
    bool calm = true;                                       // the calm look
    uint64_t cleanedBytes = 0;                              // net bytes cleaned so far
    std::set<BadgeID> earned;                               // badges earned
    std::vector<BadgeID> newBadges;                         // badges to announce
    bool ranDuplicates = false;                             // a duplicate search was ever started
    int64_t dataVersion = 0;                                // raised after each removal
    bool confirmPurge = false;                              // request: show the purge choice
    std::optional<std::string> purgeMessage;                // outcome of a purge or emptying
    std::vector<ScanErrorInfo> unreadable;                  // folders the scan could not read, at most 300
    std::optional<Reconciliation> reconciliation;           // the volume's numbers beside the scanned total
    bool showReconciliation = false;                        // request: show the reconciliation sheet
    bool onboarded = false;                                 // the welcome screen was passed
    bool quickSweepOffered = false;                         // the Quick Sweep offer was answered
    std::optional<std::string> quickSweepOfferError;        // failure text of accepting the offer
    bool showQuickSweepPrompt = false;                      // request: show the Quick Sweep offer
    bool scrollToNeedsCall = false;                         // request: scroll home to the items needing a call
    bool scanning = false;                                  // a scan runs
    std::optional<ScanProgress> progress;                   // running counts of the current scan
    std::optional<std::string> scanError;                   // failure text of the last scan
    bool scanNotSaved = false;                              // the last scan's index lives only in memory
    bool hasFullDiskAccess = false;                         // the program can see the whole disk
    std::string searchText;                                 // the name search's text
    SearchKind searchKind = SearchKind::all;                // its kind filter
    int64_t minSizeMB = 0;                                  // its size floor in units of 1,000,000 bytes
    std::vector<SearchHit> searchHits;                      // results of the last completed search
    std::optional<RulesStatus> rulesStatus;                 // the user's rules file's problems, when it has any
    std::optional<std::string> accessCommand;               // request: show how to grant file access (the command)
    QuickSweepStatus::State quickSweep = QuickSweepStatus::State::off;  // whether the Quick Sweep shortcut works
};

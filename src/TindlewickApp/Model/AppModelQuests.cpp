// The home screen's quest cards and the review items that need the user's decision.
#include "Model/AppModel.h"

#include "Model/LinuxWords.h"

#include "core/FormatBytes.h"

#include <QPointer>
#include <QString>

#include <algorithm>

// Derives the home screen's two lists from the model's present state, storing neither. The cards
// come in a fixed order: at most three cleanup cards from the report, then Trash, duplicates and
// disk access, each left out when its condition fails. The review items are drawn from the same
// report. A card's action runs later than this call, so it holds the model through a guarded
// pointer and does nothing once the model is gone.
std::vector<Quest> AppModel::quests() const {
    std::vector<Quest> out;
    // The cards' buttons act on the model; reading the cards does not change it.
    const QPointer<AppModel> self(const_cast<AppModel*>(this));

    if (state_.report) {
        // Points into the report, so it is valid only during this call; the cards take copies of
        // what they need.
        struct Candidate {
            const SuggestionGroup* group;
            uint64_t safe;
        };
        std::vector<Candidate> groups;
        for (const SuggestionGroup& g : state_.report->groups)
            if (const uint64_t safe = g.safeBytes(); safe > 0) groups.push_back({&g, safe});
        // Safe bytes of 5, 9, 0, 7 and 2 leave 9, 7 and 5: zero was never added, and 2 is cut
        // below. Equal groups keep the report's order.
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Candidate& a, const Candidate& b) { return a.safe > b.safe; });
        if (groups.size() > 3) groups.resize(3);
        for (const Candidate& c : groups) {
            std::set<int64_t> ids;
            for (const Suggestion& s : c.group->items)
                if (s.classification.tier == SafetyTier::safe) ids.insert(s.entry.id);
            out.push_back({"group:" + c.group->name,
                           "Clear " + QString::fromStdString(c.group->name).toLower().toStdString(),
                           formatBytes(c.safe).toStdString() + ", all safe", "sparkles", "Review",
                           [self, ids = std::move(ids)] {
                               if (!self) return;
                               // The cleanup call takes no ids, so they must be checked first.
                               self->setChecked(ids);
                               self->beginCleanupOfChecked();
                           }});
        }
    }
    // Counts the audit log's restorable records, not everything in the Trash.
    if (state_.trashBytes > 0)
        out.push_back({"trash", "Empty what Tindlewick moved to the Trash",
                       formatBytes(state_.trashBytes).toStdString() + " comes back", "trash.fill", "Empty",
                       [self] {
                           // Deletes nothing yet, only raises the confirmation.
                           if (self) self->setConfirmPurge(true);
                       }});
    if (!state_.ranDuplicates)
        out.push_back({"twins", "Look for duplicate files", "Reads file contents, takes a minute", "doc.on.doc.fill",
                       "Look", [self] {
                           if (!self) return;
                           self->setMode(SideMode::duplicates);
                           self->findDuplicates();
                       }});
    if (!state_.hasFullDiskAccess)
        out.push_back({"access", "Let Tindlewick see everything",
                       std::string(LinuxWords::forText("Full Disk Access shows the hidden folders")), "eye.fill",
                       "Open", [self] {
                           if (self) self->openFullDiskAccessSettings();
                       }});
    return out;
}

std::vector<Suggestion> AppModel::needsYourCall() const {
    std::vector<Suggestion> out;
    if (!state_.report) return out;
    for (const SuggestionGroup& g : state_.report->groups)
        for (const Suggestion& s : g.items)
            if (s.classification.tier == SafetyTier::review) out.push_back(s);
    // Sorted across all groups before the cut, so the five kept are the report's largest.
    std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) { return a.bytes > b.bytes; });
    if (out.size() > 5) out.resize(5);
    return out;
}

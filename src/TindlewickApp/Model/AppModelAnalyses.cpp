// Everything derived from the index beyond the shown folder, computed off the GUI thread. A result is
// published only while the generation it was computed for is still the current one.
#include "Model/AppModel.h"

#include "analysis/Suggester.h"
#include "platform/UserFolders.h"
#include "volume/VolumeProbe.h"

#include <QPointer>

#include <utility>

// Runs the slow index queries (suggestions, old files, duplicates, biggest own files) and the
// volume probe as runner jobs, then hands each result back to the GUI thread. A request captures
// what its job needs by value, and the job reads the index through a connection of its own where
// one can be opened. The closure run by toMain checks that the model still exists and the
// generation still matches before it assigns state; suggestions and duplicates also check a
// ticket, so a newer request wins. Suggestions and biggest files pass through startAnalysis and
// can be held back together; reconciliation has its own hold.
std::shared_ptr<const Suggester> AppModel::makeSuggester() const {
    if (!state_.index) return nullptr;
    return std::make_shared<const Suggester>(state_.index, classifier_, UserFolders::canonicalHome(),
                                             services_.lastUsed);
}

// Rebuilds the suggester around a fresh reader while keeping its classifier, home and last-used
// source. When no reader opens, the copy returned still works on the shared index, so callers need
// no failure path.
Suggester AppModel::readingOwnConnection(const Suggester& suggester) {
    const std::shared_ptr<Index> reader = suggester.index()->openReader();
    if (!reader) return suggester;
    return Suggester(reader, suggester.classifier(), suggester.home(), suggester.lastUsed());
}

// Only the two hashing stages carry counts: a partialHash stage with done 40 and total 120 reads
// "Comparing file starts and ends (40 of 120)" plus the ellipsis.
std::string AppModel::duplicateStageText(const DuplicateStage& stage) {
    switch (stage.kind) {
    case DuplicateStage::Kind::collecting: return "Looking for files of the same size\u2026";
    case DuplicateStage::Kind::partialHash:
        return "Comparing file starts and ends (" + std::to_string(stage.done) + " of " +
               std::to_string(stage.total) + ")\u2026";
    case DuplicateStage::Kind::fullHash:
        return "Confirming identical content (" + std::to_string(stage.done) + " of " +
               std::to_string(stage.total) + ")\u2026";
    }
    return {};
}

// While analyses are held, at most one job per kind is kept, so a burst of requests costs one run
// of each kind at the release. Otherwise the job goes straight to the runner.
void AppModel::startAnalysis(HeldAnalysis kind, TaskPriority priority, TaskRunner::Job job) {
    if (!analysesHeld_) {
        runner_->background(priority, std::move(job));
        return;
    }
    // A newer request of a kind supersedes the kept one (whose result would be dropped as stale anyway).
    for (HeldJob& held : heldAnalyses_) {
        if (held.kind == kind) {
            // Overwriting in place keeps the kind's position in the queue but takes the new
            // priority along with the new job.
            held = {kind, priority, std::move(job)};
            return;
        }
    }
    heldAnalyses_.push_back({kind, priority, std::move(job)});
}

void AppModel::holdAnalyses() { analysesHeld_ = true; }

void AppModel::releaseAnalyses() {
    // Without a preceding hold nothing starts and analysesReleased is not emitted. The flag drops
    // first, so requests made from here on go directly to the runner.
    if (!std::exchange(analysesHeld_, false)) return;
    // The list is emptied before the first job is handed over, so the loop walks a detached copy
    // that later holds cannot touch.
    for (HeldJob& held : std::exchange(heldAnalyses_, {})) runner_->background(held.priority, std::move(held.job));
    emit analysesReleased();
}

// Rebuilds a report with the byte counts the callback gives; nullopt drops the item, while zero
// would keep it. Totals are summed afresh from the kept items, never carried over: safe items of
// 300 and 200 bytes, the second cleaned by a command, give safeBytes 300 with both still listed.
SuggestionReport AppModel::reportOf(const SuggestionReport& report,
                                   const std::function<std::optional<uint64_t>(const Suggestion&)>& bytes) {
    SuggestionReport out;
    for (const SuggestionGroup& group : report.groups) {
        SuggestionGroup kept{group.name, {}};
        for (const Suggestion& s : group.items) {
            const std::optional<uint64_t> counted = bytes(s);
            if (!counted) continue;
            Suggestion copy = s;
            copy.bytes = *counted;
            if (copy.cleanedByCommand()) {
                // (Offered, but not promised: see Suggestion::cleanedByCommand.)
            } else if (copy.classification.tier == SafetyTier::safe) {
                out.safeBytes += copy.bytes;
            } else if (copy.classification.tier == SafetyTier::review) {
                out.reviewBytes += copy.bytes;
            }
            kept.items.push_back(std::move(copy));
        }
        // A group whose items were all dropped disappears, so no empty heading reaches the
        // screens.
        if (!kept.items.empty()) out.groups.push_back(std::move(kept));
    }
    return out;
}

// Filters through reportOf: an item stays only if it was not refused before and the cleaner now
// offers more than zero bytes for it. The cleaner's figure replaces the suggester's.
SuggestionReport AppModel::offeredOnly(const SuggestionReport& report, const Cleaner& cleaner,
                                       const std::set<int64_t>& refused, double now) {
    return reportOf(report, [&](const Suggestion& s) -> std::optional<uint64_t> {
        // Checked first, which spares the cleaner a look at entries already known to be refused.
        if (refused.contains(s.entry.id)) return std::nullopt;
        const std::variant<uint64_t, Cleaner::Refusal> offered = cleaner.offer(s.entry, s.path, now);
        const uint64_t* bytes = std::get_if<uint64_t>(&offered);
        if (!bytes || *bytes == 0) return std::nullopt;
        return *bytes;
    });
}

// Both early returns come before any state changes, so a call without an index or a cleaner leaves
// a running analysis and its flags as they were. If analyze(true) is still running when
// analyze(false) comes, analyzePost_ stays true: the first result loses its ticket and the second
// one posts for both.
void AppModel::analyze(bool publish) {
    const std::shared_ptr<const Suggester> suggester = makeSuggester();
    if (!suggester) return;
    std::optional<CleanerMaker> cleaner = makeCleaner();
    if (!cleaner) return;
    // A running analysis is superseded; the helper is told if either call asked for it.
    analyzePost_ = (state_.analyzing && analyzePost_) || publish;
    const uint64_t ticket = analyzeRequest_.begin();
    assign(&AppState::analyzing, true, Field::analyzing);
    const int64_t generation = state_.generation;
    // Held weakly so that a queued job does not keep the runner alive; if the runner is gone when
    // the work ends, the result is dropped.
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    // The refusals and the time are copied here, on the calling side, so the worker never reads
    // members that the GUI thread may change meanwhile.
    startAnalysis(HeldAnalysis::suggestions, TaskPriority::userInitiated,
                  [weakRunner, self = QPointer<AppModel>(this), suggester, ticket, generation, now = now(),
                   cleaner = std::move(*cleaner), refused = refused_,
                   minBytes = services_.suggestionMinBytes.value_or(suggestionMinBytes)] {
        const Suggester reading = readingOwnConnection(*suggester);
        // Only what the plan would take now is offered, at the bytes it would offer: the figures, the
        // quests, the clean bar and the helper's slices all add up these.
        SuggestionReport report = offeredOnly(reading.suggestions(minBytes, now),
                                              cleaner(reading.classifier(), reading.index()), refused, now);
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, ticket, generation, report = std::move(report)]() mutable {
            // Ticket and generation guard different things: the ticket rejects a result overtaken
            // by a newer analyze call, the generation one computed for an index since replaced.
            if (!self || !self->analyzeRequest_.isNewest(ticket) || !self->isCurrent(generation)) return;
            const bool post = self->analyzePost_;
            self->analyzePost_ = false;
            // The report must be in place before publishSnapshot, which builds the snapshot from
            // state_.report.
            self->assign(&AppState::report, std::move(report), Field::report);
            self->assign(&AppState::analyzing, false, Field::analyzing);
            self->publishSnapshot(post);
        });
    });
}

// A list already present, even an empty one, ends the call, so a refresh has to reset oldFiles
// first, as helperChangedData does.
void AppModel::findOldFiles() {
    if (state_.oldFiles) return;
    const std::shared_ptr<const Suggester> suggester = makeSuggester();
    if (!suggester) return;
    const int64_t generation = state_.generation;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::userInitiated,
                        [weakRunner, self = QPointer<AppModel>(this), suggester, generation, now = now()] {
        std::vector<Suggestion> files =
            readingOwnConnection(*suggester).largeOldFiles(oldFileMinBytes, oldFileDays, oldFileLimit, now);
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, generation, files = std::move(files)]() mutable {
            // Each result under the same index replaces the previous one, an empty list included.
            if (self && self->isCurrent(generation))
                self->assign(&AppState::oldFiles, std::move(files), Field::oldFiles);
        });
    });
}

void AppModel::findDuplicates() {
    const std::shared_ptr<const Suggester> suggester = makeSuggester();
    // A set dupStatus doubles as the mark of a running search, so a second request is ignored
    // rather than queued.
    if (!suggester || state_.dupStatus) return;
    // Set before the job starts, so the guard above already holds for the next call.
    assign(&AppState::dupStatus, duplicateStageText(DuplicateStage::collecting()), Field::dupStatus);
    services_.preferences->setBool("ranDuplicates", true);
    assign(&AppState::ranDuplicates, true, Field::ranDuplicates);

    const uint64_t ticket = dupRequest_.begin();
    const int64_t generation = state_.generation;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::userInitiated,
                        [weakRunner, self = QPointer<AppModel>(this), suggester, ticket, generation] {
        // A stage's line applies only while this search is the current one and has not published.
        auto progress = [weakRunner, self, ticket, generation](const DuplicateStage& stage) {
            const auto runner = weakRunner.lock();
            if (!runner) return;
            runner->toMain([self, ticket, generation, text = duplicateStageText(stage)]() mutable {
                if (self && self->dupRequest_.isNewest(ticket) && self->isCurrent(generation))
                    self->assign(&AppState::dupStatus, std::move(text), Field::dupStatus);
            });
        };
        std::vector<DuplicateGroup> groups = readingOwnConnection(*suggester).duplicates(duplicateMinBytes, progress);
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, ticket, generation, groups = std::move(groups)]() mutable {
            if (!self || !self->dupRequest_.isNewest(ticket) || !self->isCurrent(generation)) return;
            // Retiring the ticket before clearing the status matters: a stage line delivered later
            // would otherwise set dupStatus again, and the guard at the top would then block the
            // next search.
            self->dupRequest_.invalidate();
            self->assign(&AppState::dupGroups, std::move(groups), Field::dupGroups);
            self->assign(&AppState::dupStatus, std::nullopt, Field::dupStatus);
        });
    });
}

void AppModel::loadBiggestMine() {
    if (!state_.index) return;
    const int64_t generation = state_.generation;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    startAnalysis(HeldAnalysis::biggestMine, TaskPriority::utility,
                  [weakRunner, self = QPointer<AppModel>(this), index = state_.index,
                   home = UserFolders::canonicalHome(), generation] {
        // Through a connection of its own, beside the other analyses (see readingOwnConnection).
        const std::shared_ptr<Index> reader = index->openReader();
        // The captured index stays alive for the whole job, so the reference is valid with either
        // source.
        const Index& from = reader ? *reader : *index;
        // The largest files first, as few as are likely to give the list: each row read is a page of a cold
        // file, so only when too many of those are not the user's own are the other candidates read.
        std::vector<BigFile> kept;
        for (const int64_t candidates : {biggestFirstLook, biggestCandidates}) {
            // The second look reads from the largest file again, so leftovers of the first would
            // appear twice.
            kept.clear();
            std::vector<EntryInfo> files = from.largestFiles(candidates);
            for (EntryInfo& entry : files) {
                if (entry.isHardlinkDup || entry.skipKind != 0) continue;
                std::string path = from.path(entry.id);
                if (!UserFolders::isInsideHome(path, home)) continue;
                // With home "/Users/me" and path "/Users/me/Movies/a.mov", the extra one skips the
                // slash: rest is "Movies/a.mov" and first is "Movies".
                const std::string_view rest = std::string_view(path).substr(home.size() + 1);
                // A file directly in the home folder has no slash left, so its own name is tested,
                // and a dotfile there is dropped too.
                const std::string_view first = rest.substr(0, rest.find('/'));
                if (first.empty() || first == "Library" || first.front() == '.') continue;
                // Both views point into path, so they must not be used after this move.
                kept.push_back({std::move(entry), std::move(path)});
                if (kept.size() == biggestKept) break;
            }
            // Fewer rows than asked for means the index has no more to give, so a wider look could
            // add nothing.
            if (kept.size() == biggestKept || files.size() < static_cast<size_t>(candidates)) break;
        }
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, generation, kept = std::move(kept)]() mutable {
            if (self && self->isCurrent(generation))
                self->assign(&AppState::biggestMine, std::move(kept), Field::biggestMine);
        });
    });
}

void AppModel::holdReconciliation() { reconciliationHeld_ = true; }

void AppModel::releaseReconciliation() {
    if (!std::exchange(reconciliationHeld_, false)) return;
    // However many requests came during the hold, one load follows. The hold flag is already down,
    // or loadReconciliation would only note the request again.
    if (std::exchange(reconciliationAsked_, false)) loadReconciliation();
}

void AppModel::loadReconciliation() {
    if (!state_.summary) return;
    if (reconciliationHeld_) {
        // Gathered at the release, from the summary of the index installed by then.
        reconciliationAsked_ = true;
        return;
    }
    const int64_t generation = state_.generation;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    // The summary is copied into the job, so the probe works on the figures of this request even
    // if state_.summary is replaced.
    runner_->background(TaskPriority::utility, [weakRunner, self = QPointer<AppModel>(this), summary = *state_.summary,
                                                run = services_.probeRun, generation] {
        std::optional<Reconciliation> result = VolumeProbe::gather(summary, run);
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, generation, result = std::move(result)]() mutable {
            if (self && self->isCurrent(generation))
                self->assign(&AppState::reconciliation, std::move(result), Field::reconciliation);
        });
    });
}

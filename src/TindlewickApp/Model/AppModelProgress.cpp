// Disk pressure, the cleaned total and the badges.
#include "Model/AppModel.h"

#include "progress/Achievements.h"
#include "progress/Progression.h"
#include "util/JsonText.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

constexpr const char* badgesKey = "badges";

// The badges already announced: the raw values in the stored JSON array of texts. Anything else stored
// reads as no badge; texts that name no badge are skipped.
std::set<BadgeID> announcedBadges(const std::optional<PreferencesStore::Value>& stored) {
    std::set<BadgeID> out;
    if (!stored) return out;
    const auto* text = std::get_if<std::string>(&*stored);
    if (!text) return out;
    if (!JsonText::nestsAtMost(*text)) return out;
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& item : list)
        if (item.is_string())
            if (auto id = badgeIDFromRawValue(item.get<std::string>())) out.insert(*id);
    return out;
}

// The badges earned now against the "badges" preference: answers those never announced (in order), and
// rewrites the preference to what is earned now. A stored value of any kind counts as a record (nothing is
// announced when there is none). Runs on the runner: the store may wait seconds for another process's lock.
std::vector<BadgeID> awardBadges(PreferencesStore& preferences, const std::set<BadgeID>& earnedNow) {
    std::vector<BadgeID> fresh;
    const std::optional<PreferencesStore::Value> stored = preferences.value(badgesKey);
    if (stored) {
        const std::set<BadgeID> announced = announcedBadges(stored);
        std::set_difference(earnedNow.begin(), earnedNow.end(), announced.begin(), announced.end(),
                            std::back_inserter(fresh));
    }
    nlohmann::json list = nlohmann::json::array();
    for (BadgeID id : earnedNow) list.push_back(rawValue(id));
    // Rewriting the same text changes nothing but costs a write every few seconds.
    const std::string text = list.dump();
    const auto* storedText = stored ? std::get_if<std::string>(&*stored) : nullptr;
    if (!storedText || *storedText != text) preferences.setString(badgesKey, text);
    return fresh;
}

} // namespace

bool AppModel::isCritical() const {
    if (state_.volumeTotal == 0) return false;
    const double threshold = std::max(static_cast<double>(state_.volumeTotal) * 0.03, 2'000'000'000.0);
    return static_cast<double>(state_.volumeFree) < threshold;
}

double AppModel::breathingRoom() const {
    if (state_.volumeTotal == 0) return 0;
    return std::min(static_cast<double>(state_.volumeFree) / (static_cast<double>(state_.volumeTotal) * 0.2), 1.0);
}

// The audit log may be large or damaged (a line of gigabytes, a sparse file): it is read on the runner, and
// only the figures come back to the GUI thread. The "badges" preference is read and written there too:
// another process holding the store's lock (or a loaded disk) delays the figures, never the GUI thread.
// A refresh asked for while a read runs is served by one more read after it, so a slow log never piles
// reads up, and the preference's reads and writes never overlap.
void AppModel::refreshProgress() {
    if (auditRead_.running) {
        auditRead_.again = true;
        return;
    }
    auditRead_.running = true;
    auditRead_.again = false;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::utility, [weakRunner, self = QPointer<AppModel>(this), log = services_.auditLog(),
                                                preferences = services_.preferences,
                                                ranDuplicates = state_.ranDuplicates,
                                                access = state_.hasFullDiskAccess] {
        ProgressReading reading = readProgress(*log, *preferences, ranDuplicates, access, true);
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, reading = std::move(reading)]() mutable {
            if (self) self->auditLogRead(std::move(reading));
        });
    });
}

AppModel::ProgressReading AppModel::readProgress(AuditLog& log, PreferencesStore& preferences, bool ranDuplicates,
                                                 bool fullDiskAccess, bool withTrash) {
    ProgressReading reading;
    if (withTrash)
        for (const AuditRecord& record : log.restorable())
            reading.trashBytes = record.bytes > std::numeric_limits<uint64_t>::max() - reading.trashBytes
                                     ? std::numeric_limits<uint64_t>::max()
                                     : reading.trashBytes + record.bytes;
    // The end of a cleanup and a refresh may read at once: each reads the log and rewrites the preference
    // after the other, so the badges recorded follow the log and a badge is announced once.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> hold(oneAtATime);
    const ProgressStats stats = Progression::stats(log, ranDuplicates, fullDiskAccess);
    reading.cleanedBytes = stats.cleanedBytes;
    reading.earned = Achievements::earned(stats);
    reading.fresh = awardBadges(preferences, reading.earned);
    return reading;
}

void AppModel::takeProgress(ProgressReading&& reading) {
    assign(&AppState::cleanedBytes, reading.cleanedBytes, Field::cleanedBytes);
    if (!reading.fresh.empty()) assign(&AppState::newBadges, std::move(reading.fresh), Field::newBadges);
    assign(&AppState::earned, std::move(reading.earned), Field::earned);
}

void AppModel::auditLogRead(ProgressReading reading) {
    auditRead_.running = false;
    assign(&AppState::trashBytes, reading.trashBytes, Field::trashBytes);
    takeProgress(std::move(reading));

    if (auditRead_.again) refreshProgress();
}

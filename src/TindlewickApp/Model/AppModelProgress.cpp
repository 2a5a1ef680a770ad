// Disk pressure, the cleaned total and the badges.
#include "Model/AppModel.h"

#include "progress/Achievements.h"
#include "progress/Progression.h"
#include "util/JsonText.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <limits>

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
        uint64_t trash = 0;
        for (const AuditRecord& record : log->restorable())
            trash = record.bytes > std::numeric_limits<uint64_t>::max() - trash ? std::numeric_limits<uint64_t>::max()
                                                                                : trash + record.bytes;
        const ProgressStats stats = Progression::stats(*log, ranDuplicates, access);
        std::set<BadgeID> earned = Achievements::earned(stats);
        std::vector<BadgeID> fresh = awardBadges(*preferences, earned);
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, trash, cleaned = stats.cleanedBytes, earned = std::move(earned),
                        fresh = std::move(fresh)]() mutable {
            if (self) self->auditLogRead(trash, cleaned, std::move(earned), std::move(fresh));
        });
    });
}

void AppModel::auditLogRead(uint64_t trashBytes, uint64_t cleanedBytes, std::set<BadgeID> earned,
                            std::vector<BadgeID> fresh) {
    auditRead_.running = false;
    assign(&AppState::trashBytes, trashBytes, Field::trashBytes);
    assign(&AppState::cleanedBytes, cleanedBytes, Field::cleanedBytes);
    if (!fresh.empty()) assign(&AppState::newBadges, std::move(fresh), Field::newBadges);
    assign(&AppState::earned, std::move(earned), Field::earned);

    if (auditRead_.again) refreshProgress();
}

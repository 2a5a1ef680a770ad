// Disk pressure, the cleaned total and the badges.
#include "Model/AppModel.h"

#include "progress/Achievements.h"
#include "progress/Progression.h"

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
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& item : list)
        if (item.is_string())
            if (auto id = badgeIDFromRawValue(item.get<std::string>())) out.insert(*id);
    return out;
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
// only the figures come back to the GUI thread. A refresh asked for while a read runs is served by one
// more read after it, so a slow log never piles reads up.
void AppModel::refreshProgress() {
    if (auditRead_.running) {
        auditRead_.again = true;
        return;
    }
    auditRead_.running = true;
    auditRead_.again = false;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::utility, [weakRunner, self = QPointer<AppModel>(this), log = services_.auditLog(),
                                                ranDuplicates = state_.ranDuplicates,
                                                access = state_.hasFullDiskAccess] {
        uint64_t trash = 0;
        for (const AuditRecord& record : log->restorable())
            trash = record.bytes > std::numeric_limits<uint64_t>::max() - trash ? std::numeric_limits<uint64_t>::max()
                                                                                : trash + record.bytes;
        const ProgressStats stats = Progression::stats(*log, ranDuplicates, access);
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, trash, stats] {
            if (self) self->auditLogRead(trash, stats);
        });
    });
}

void AppModel::auditLogRead(uint64_t trashBytes, const ProgressStats& stats) {
    auditRead_.running = false;
    assign(&AppState::trashBytes, trashBytes, Field::trashBytes);
    assign(&AppState::cleanedBytes, stats.cleanedBytes, Field::cleanedBytes);
    std::set<BadgeID> earnedNow = Achievements::earned(stats);

    const std::optional<PreferencesStore::Value> stored = services_.preferences->value(badgesKey);
    if (stored) {
        const std::set<BadgeID> announced = announcedBadges(stored);
        std::vector<BadgeID> fresh;
        std::set_difference(earnedNow.begin(), earnedNow.end(), announced.begin(), announced.end(),
                            std::back_inserter(fresh));
        if (!fresh.empty()) assign(&AppState::newBadges, std::move(fresh), Field::newBadges);
    }

    nlohmann::json list = nlohmann::json::array();
    for (BadgeID id : earnedNow) list.push_back(rawValue(id));
    // Rewriting the same text changes nothing but costs a write every few seconds.
    std::string text = list.dump();
    const auto* storedText = stored ? std::get_if<std::string>(&*stored) : nullptr;
    if (!storedText || *storedText != text) services_.preferences->setString(badgesKey, text);
    assign(&AppState::earned, std::move(earnedNow), Field::earned);

    if (auditRead_.again) refreshProgress();
}

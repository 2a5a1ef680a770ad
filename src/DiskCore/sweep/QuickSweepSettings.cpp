/*
 * Maps each setting to one key of the shared store and picks the value to report when nothing
 * usable is stored. Getters and setters go straight to the store through the same key constants,
 * and the shortcut passes through HotKeyCombo's JSON form on the way in and out.
 */
#include "sweep/QuickSweepSettings.h"

#include "util/Log.h"

namespace {
// These strings are the stored format shared by both programs: renaming one makes values already
// saved under it read as absent.
constexpr const char* kEnabled = "quickSweep.enabled";
constexpr const char* kCombo = "quickSweep.combo";
constexpr const char* kCalm = "quickSweep.calm";
constexpr const char* kShortcutUnavailable = "quickSweep.shortcutUnavailable";
constexpr const char* kHelperHasFullDiskAccess = "quickSweep.helperHasFullDiskAccess";
constexpr const char* kNeedsRescan = "quickSweep.needsRescan";
} // namespace

std::shared_ptr<PreferencesStore> QuickSweepSettings::openSharedSuite() {
    return std::make_shared<PreferencesStore>(suiteName);
}

// The pointer must not be null, as the accessors dereference it without a check.
QuickSweepSettings::QuickSweepSettings(std::shared_ptr<PreferencesStore> defaults) : defaults_(std::move(defaults)) {}

// boolValue keeps "nothing stored" apart from a stored false, so only an absent or unusable value
// becomes true.
bool QuickSweepSettings::enabled() const { return defaults_->boolValue(kEnabled).value_or(true); }
void QuickSweepSettings::setEnabled(bool value) { defaults_->setBool(kEnabled, value); }

HotKeyCombo QuickSweepSettings::combo() const {
    auto bytes = defaults_->data(kCombo);
    if (!bytes) return HotKeyCombo::defaultCombo;
    auto decoded = HotKeyCombo::fromJson(std::string(bytes->begin(), bytes->end()));
    // Logged only when bytes exist but don't decode; an absent shortcut is normal and returns
    // earlier without a warning.
    if (!decoded) Log::warning(Log::Area::hotkey, "the stored shortcut cannot be read; the default one is used");
    return decoded ? *decoded : HotKeyCombo::defaultCombo;
}
void QuickSweepSettings::setCombo(const HotKeyCombo& value) {
    const std::string json = value.toJson();
    defaults_->setData(kCombo, PreferencesStore::Data(json.begin(), json.end()));
}

bool QuickSweepSettings::calm() const { return defaults_->boolValue(kCalm).value_or(true); }
void QuickSweepSettings::setCalm(bool value) { defaults_->setBool(kCalm, value); }

bool QuickSweepSettings::shortcutUnavailable() const { return defaults_->boolean(kShortcutUnavailable); }
void QuickSweepSettings::setShortcutUnavailable(bool value) { defaults_->setBool(kShortcutUnavailable, value); }

std::optional<bool> QuickSweepSettings::helperHasFullDiskAccess() const {
    return defaults_->boolValue(kHelperHasFullDiskAccess);
}
void QuickSweepSettings::setHelperHasFullDiskAccess(std::optional<bool> value) {
    // Removing the key keeps "not known" distinct from a stored false, so the getter returns
    // nothing again.
    if (value)
        defaults_->setBool(kHelperHasFullDiskAccess, *value);
    else
        defaults_->remove(kHelperHasFullDiskAccess);
}

bool QuickSweepSettings::needsRescan() const { return defaults_->boolean(kNeedsRescan); }
void QuickSweepSettings::setNeedsRescan(bool value) { defaults_->setBool(kNeedsRescan, value); }

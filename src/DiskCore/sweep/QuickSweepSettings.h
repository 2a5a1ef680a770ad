#pragma once
#include "sweep/HotKeyCombo.h"
#include "platform/PreferencesStore.h"

#include <memory>
#include <optional>
#include <string>

// The Quick Sweep settings that the main program and the helper share, as a thin typed view over the
// shared preferences suite. Nothing is cached: every get reads the suite and every set writes it, so each
// program sees the other's latest value on its next read. Objects are cheap; make one whenever needed.
class QuickSweepSettings {
public:
    // The shared suite's name.
    static inline const std::string suiteName = "com.tindlewick.shared";

    // Opens the shared suite; throws PreferencesStore::OpenError (naming the suite) when it cannot.
    static std::shared_ptr<PreferencesStore> openSharedSuite();

    // Wraps an opened suite.
    explicit QuickSweepSettings(std::shared_ptr<PreferencesStore> defaults);

    // "quickSweep.enabled": the stored Boolean; true when absent or holding anything else.
    bool enabled() const;
    void setEnabled(bool value);

    // "quickSweep.combo": JSON bytes of a HotKeyCombo; the default combo when absent, not binary data or
    // undecodable (the stored bytes are left as they are).
    HotKeyCombo combo() const;
    void setCombo(const HotKeyCombo& value);

    // "quickSweep.calm": as enabled, true unless a Boolean false is stored.
    bool calm() const;
    void setCalm(bool value);

    // "quickSweep.shortcutUnavailable": the platform's Boolean reading (absent is false).
    bool shortcutUnavailable() const;
    void setShortcutUnavailable(bool value);

    // "quickSweep.helperHasFullDiskAccess": the stored Boolean, or nothing when absent or holding anything
    // else. Setting nothing removes the key.
    std::optional<bool> helperHasFullDiskAccess() const;
    void setHelperHasFullDiskAccess(std::optional<bool> value);

    // "quickSweep.needsRescan": the platform's Boolean reading (absent is false).
    bool needsRescan() const;
    void setNeedsRescan(bool value);

    const std::shared_ptr<PreferencesStore>& defaults() const { return defaults_; }

private:
    std::shared_ptr<PreferencesStore> defaults_;
};

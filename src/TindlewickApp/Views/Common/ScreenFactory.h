#pragma once
#include "sweep/HotKeyCombo.h"

#include <functional>
#include <map>
#include <optional>

class QWidget;
struct ShellContext;

// The screens and sheets the window hosts but does not draw itself, made through one table. A screen the
// table has no maker for shows as an empty white card; the clean bar and the badge toast, which draw
// nothing when they have nothing to say, show as nothing.
class ScreenFactory {
public:
    enum class Screen {
        home, suggestions, duplicates, old, history, cleanBar, badgeToast,
        cleanupSheet, reconciliationSheet, quickSweepPromptSheet, quickSweepSettings,
    };
    // What some screens are made with: the offer sheet shows the stored hot key.
    struct Arguments {
        std::optional<HotKeyCombo> combo;
    };
    using Maker = std::function<QWidget*(ShellContext& context, const Arguments& arguments, QWidget* parent)>;

    void set(Screen screen, Maker maker) { makers_[screen] = std::move(maker); }
    bool has(Screen screen) const { return makers_.count(screen) != 0; }
    QWidget* make(Screen screen, ShellContext& context, QWidget* parent, const Arguments& arguments = {}) const;

private:
    std::map<Screen, Maker> makers_;
};

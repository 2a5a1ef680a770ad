#pragma once
#include <QString>

#include <optional>

// The message strip under the pie: a text, whether it offers Undo, and what else it may offer.
struct PieToast {
    enum class Action {
        openApp, // the strip offers to open the main program
    };

    QString text;
    bool canUndo = false;
    std::optional<Action> action;

    bool operator==(const PieToast&) const = default;
};

#pragma once
#include <string>
#include <utility>

// What an action that can fail came to: done, or the reason it failed (a text for the user or the log).
// Said by name at the call site, `if (!removed.ok())`, where an empty optional for success read backwards.
class ActionResult {
public:
    static ActionResult done() { return ActionResult(); }
    static ActionResult failed(std::string reason) { return ActionResult(std::move(reason), true); }

    bool ok() const { return !failed_; }
    // The reason of a failure; empty when done.
    const std::string& reason() const { return reason_; }

private:
    ActionResult() = default;
    ActionResult(std::string reason, bool failed) : reason_(std::move(reason)), failed_(failed) {}

    std::string reason_;
    bool failed_ = false;
};

#pragma once
#include "util/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The result for one target a cleanup handled (an item, or a child of an item). Identified by `id`.
struct CleanupOutcome {
    // What happened: skipped (nothing was done; the text says why), failed (the attempt failed; the
    // system's message or the command's exit report), or done.
    struct Status {
        enum class Kind { skipped, failed, done };
        Kind kind = Kind::done;
        std::string text; // empty for done

        static Status skipped(std::string text) { return {Kind::skipped, std::move(text)}; }
        static Status failed(std::string text) { return {Kind::failed, std::move(text)}; }
        static Status done() { return {Kind::done, {}}; }

        bool isSkipped() const { return kind == Kind::skipped; }
        bool isFailed() const { return kind == Kind::failed; }
        bool isDone() const { return kind == Kind::done; }

        bool operator==(const Status&) const = default;
    };

    Uuid id = Uuid::random();
    std::string path;                     // the path that was handled
    std::uint64_t bytes = 0;              // freed or planned; 0 when nothing was removed or for a command
    std::string method;                   // "trash", "delete", "command" or "none" (nothing was attempted)
    Status status;
    std::optional<std::string> trashedTo; // the item's full path inside the Trash after a move there
    bool indexUpdated = true;             // false only when the item left the disk but not the index

    // Nothing was done (`method` is what would have been, or "none"); the text says why.
    static CleanupOutcome skipped(std::string path, std::uint64_t bytes, std::string method, std::string text) {
        CleanupOutcome o;
        o.path = std::move(path);
        o.bytes = bytes;
        o.method = std::move(method);
        o.status = Status::skipped(std::move(text));
        return o;
    }
    // The attempt failed: the system's message or the command's exit report.
    static CleanupOutcome failed(std::string path, std::string method, std::string text) {
        CleanupOutcome o;
        o.path = std::move(path);
        o.method = std::move(method);
        o.status = Status::failed(std::move(text));
        return o;
    }
};

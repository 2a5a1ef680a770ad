#pragma once
#include "core/PieSliceKind.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// What the middle of the pie shows: the free space with a word for how roomy the disk is (and the
// snapshot's age in days once it is stale), a sentence instead of the numbers, or the slice under the
// pointer. Equal when the cases and their payloads are equal.
struct PieCenter {
    struct Free {
        QString text;                      // the free space, formatted
        QString word;                      // "Roomy", "Okay" or "Tight"
        std::optional<int64_t> staleDays;  // the snapshot's age in days when it is stale
        bool operator==(const Free&) const = default;
    };
    struct Message {
        QString text;
        bool operator==(const Message&) const = default;
    };
    struct Hovered {
        PieSliceKind kind;
        bool operator==(const Hovered&) const = default;
    };

    PieCenter(Free free) : value(std::move(free)) {}
    PieCenter(Message message) : value(std::move(message)) {}
    PieCenter(Hovered hovered) : value(std::move(hovered)) {}

    // The case's payload, or null when the centre shows another case.
    const Free* free() const { return std::get_if<Free>(&value); }
    const Message* message() const { return std::get_if<Message>(&value); }
    const Hovered* hovered() const { return std::get_if<Hovered>(&value); }

    std::variant<Free, Message, Hovered> value;

    bool operator==(const PieCenter&) const = default;
};

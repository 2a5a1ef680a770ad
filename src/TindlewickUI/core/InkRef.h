#pragma once
#include "core/Ink.h"
#include "core/Rgb.h"

#include <optional>
#include <variant>

// A colour as a widget keeps it: an Ink name, resolved in the current look at each paint, or a fixed colour
// that is the same in both looks.
class InkRef {
public:
    InkRef(Ink::Name name) : value_(name) {}  // NOLINT: implicit on purpose, an Ink name is an InkRef
    InkRef(Rgb fixed) : value_(fixed) {}      // NOLINT

    // The colour now.
    Rgb resolve() const {
        if (const auto* name = std::get_if<Ink::Name>(&value_)) return Ink::of(*name);
        return std::get<Rgb>(value_);
    }
    std::optional<Ink::Name> name() const {
        if (const auto* name = std::get_if<Ink::Name>(&value_)) return *name;
        return std::nullopt;
    }

    bool operator==(const InkRef&) const = default;

private:
    std::variant<Ink::Name, Rgb> value_;
};

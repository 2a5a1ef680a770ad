#pragma once
#include "Explorer/Treemap/TreemapCell.h"
#include "core/Ink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class Classifier;
struct Classification;
class TreemapSource;

// The colour class of a treemap cell, from what the safety rules say about its entry. Use it like an
// enumeration (ActionTone::safe, comparisons, switch); the legend lists allCases() in this order.
class ActionTone {
public:
    enum Value : int { safe, review, protected_, leftAlone, unsorted };

    constexpr ActionTone(Value value = unsorted) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<ActionTone, 5>& allCases();

    // The tone of a verdict: without a rule, leftAlone when protected and unsorted otherwise; with a rule,
    // the tone named like its tier.
    static ActionTone of(const Classification& c);

    // The colour of the tone's cells and legend square: the tier colours of the looks (mint, orange, red,
    // and lilac for what is left alone), and hover for what no rule names.
    Ink::Name ink() const;
    // The legend's name and help text.
    const char* name() const;
    const char* helpText() const;

    // The tones of a layout, and the full path of every cell with an entry (the status strip shows it, so
    // hovering never asks the index).
    struct Tones {
        std::unordered_map<int64_t, ActionTone> tones;
        std::unordered_map<int64_t, std::string> paths;
    };

    // Classifies every cell that has an entry, the cells of one parent folder together: one path lookup and
    // one project lookup per parent, with the same answers as classifying each cell alone.
    static Tones compute(const std::vector<TreemapCell>& cells, const Classifier& classifier,
                         const TreemapSource& source, double now);

private:
    Value value_;
};

template <>
struct std::hash<ActionTone> {
    size_t operator()(ActionTone t) const noexcept { return std::hash<int>()(static_cast<int>(t)); }
};

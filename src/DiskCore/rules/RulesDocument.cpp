#include "rules/RulesDocument.h"

#include "util/JsonText.h"
#include "util/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include <limits>

using nlohmann::json;

namespace {

// Thrown inside the reader only; read() turns it into "not a rules document".
struct Unreadable {};

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string requiredString(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) throw Unreadable{};
    return v->get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw Unreadable{};
    return v->get<std::string>();
}

std::vector<std::string> stringList(const json& v) {
    if (!v.is_array()) throw Unreadable{};
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const json& item : v) {
        if (!item.is_string()) throw Unreadable{};
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::string> optionalList(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? stringList(*v) : std::vector<std::string>{};
}

bool optionalBool(const json& object, const char* key, bool fallback) {
    const json* v = member(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) throw Unreadable{};
    return v->get<bool>();
}

std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Unreadable{};
        return static_cast<std::int64_t>(u);
    }
    throw Unreadable{};
}

CleanupMethod cleanupMethod(const json& object) {
    const json* v = member(object, "cleanup");
    if (!v) return CleanupMethod::trash();
    if (!v->is_object()) throw Unreadable{};
    std::string type = requiredString(*v, "type");
    if (type != "command") return CleanupMethod::trash();
    const json* argv = member(*v, "argv");
    if (!argv) throw Unreadable{};
    auto args = stringList(*argv);
    return CleanupMethod::command(std::move(args), requiredString(*v, "summary"));
}

Rule readRule(const json& object) {
    if (!object.is_object()) throw Unreadable{};
    Rule r;
    r.id = requiredString(object, "id");
    r.name = requiredString(object, "name");
    r.description = requiredString(object, "description");
    auto tier = safetyTierFromRawValue(requiredString(object, "tier"));
    if (!tier) throw Unreadable{};
    r.tier = *tier;
    r.paths = optionalList(object, "paths");
    r.names = optionalList(object, "names");
    r.sideEffect = optionalString(object, "sideEffect");
    r.cleanup = cleanupMethod(object);
    r.quitApps = optionalList(object, "quitApps");
    r.contentsOnly = optionalBool(object, "contentsOnly", false);
    r.overridesProtected = optionalBool(object, "overridesProtected", false);
    r.projectMarkers = optionalList(object, "projectMarkers");
    r.staleDays = optionalInteger(object, "staleDays");
    r.group = optionalString(object, "group");
    r.suggest = optionalBool(object, "suggest", true);
    r.overridable = optionalBool(object, "overridable", false);
    r.keepInside = optionalBool(object, "keepInside", false);
    return r;
}

} // namespace

std::optional<std::vector<Rule>> RulesDocument::read(std::string_view text) {
    // A rules document nests four deep (the list, a rule, its cleanup, its argv); what nests deeper is
    // refused before any of it is parsed.
    if (!JsonText::nestsAtMost(text)) return std::nullopt;

    // Each rule is read as soon as its object is parsed and then dropped from the document, and a member no
    // rule knows is never kept: what is held is the rules, whatever else the text holds.
    static constexpr std::array<std::string_view, 17> known{
        "id", "name", "description", "tier", "paths", "names", "sideEffect", "cleanup", "quitApps",
        "contentsOnly", "overridesProtected", "projectMarkers", "staleDays", "group", "suggest", "overridable",
        "keepInside"};
    static constexpr std::array<std::string_view, 4> lists{"paths", "names", "quitApps", "projectMarkers"};
    std::vector<Rule> rules;
    std::string member; // the rule member being parsed
    auto each = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
        using Event = json::parse_event_t;
        if (depth == 0) {
            // The document itself: a list, or nothing to read.
            if (event == Event::object_start || event == Event::value) throw Unreadable{};
            return true;
        }
        if (depth == 1) {
            // An element of the list: a rule object or nothing to read.
            if (event == Event::array_start || event == Event::value) throw Unreadable{};
            if (event == Event::object_end) {
                rules.push_back(readRule(parsed));
                return false;
            }
            return true;
        }
        if (depth == 2 && event == Event::key) {
            member = parsed.get<std::string>();
            return std::find(known.begin(), known.end(), member) != known.end();
        }
        // An element of a list of names that is not a name makes the rule unreadable.
        if (depth == 3 && std::find(lists.begin(), lists.end(), member) != lists.end() &&
            (event != Event::value || !parsed.is_string()) && event != Event::array_end)
            throw Unreadable{};
        return true;
    };
    try {
        json doc = json::parse(text.begin(), text.end(), each, /*allow_exceptions=*/false);
        if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
    } catch (const Unreadable&) {
        Log::warning(Log::Area::rules, "rule " + std::to_string(rules.size() + 1) + " lacks a field or has one of the wrong type");
        return std::nullopt;
    } catch (const json::exception& error) {
        Log::warning(Log::Area::rules, "rule " + std::to_string(rules.size() + 1) + ": " + error.what());
        return std::nullopt;
    }
    return rules;
}

#include "audit/AuditRecord.h"

#include "util/UtcDate.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace {

enum class Field {
    id, batch, date, kind, path, trashedTo, bytes, method, ruleID, tier, status, error, restoredRecord, trashedInode, other
};

Field fieldNamed(std::string_view key) {
    static const std::pair<std::string_view, Field> names[] = {
        {"id", Field::id},         {"batch", Field::batch},   {"date", Field::date},
        {"kind", Field::kind},     {"path", Field::path},     {"trashedTo", Field::trashedTo},
        {"bytes", Field::bytes},   {"method", Field::method}, {"ruleID", Field::ruleID},
        {"tier", Field::tier},     {"status", Field::status}, {"error", Field::error},
        {"restoredRecord", Field::restoredRecord},           {"trashedInode", Field::trashedInode},
    };
    for (const auto& [name, field] : names)
        if (key == name) return field;
    return Field::other;
}

bool uuidValue(std::string_view text, Uuid& into) {
    auto u = Uuid::parse(std::string(text));
    if (u) into = *u;
    return u.has_value();
}

// One JSON object into a record: every required key present, every known key with a value of its type
// (null for an absent optional), other keys of any type. Later duplicates of a key win.
std::optional<AuditRecord> decoded(simdjson::dom::parser& parser, std::string& padded, std::string_view line) {
    padded.assign(line);
    padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::object object;
    if (parser.parse(padded.data(), line.size(), false).get(object)) return std::nullopt;
    AuditRecord r;
    enum : unsigned {
        hasId = 1, hasBatch = 2, hasDate = 4, hasKind = 8, hasPath = 16, hasBytes = 32, hasMethod = 64,
        hasTier = 128, hasStatus = 256, required = 511
    };
    unsigned seen = 0;
    for (auto [key, value] : object) {
        std::string_view text;
        const bool isText = !value.get(text);
        bool ok = isText;
        auto optionalText = [&](std::optional<std::string>& field) {
            if (isText) field = std::string(text);
            else if (value.is_null()) field.reset();
            return isText || value.is_null();
        };
        switch (fieldNamed(key)) {
        case Field::id: ok = ok && uuidValue(text, r.id); seen |= hasId; break;
        case Field::batch: ok = ok && uuidValue(text, r.batch); seen |= hasBatch; break;
        case Field::date: {
            const auto date = isText ? UtcDate::parse(text) : std::nullopt;
            if (date) r.date = *date;
            ok = date.has_value();
            seen |= hasDate;
            break;
        }
        case Field::kind: r.kind = text; seen |= hasKind; break;
        case Field::path: r.path = text; seen |= hasPath; break;
        case Field::method: r.method = text; seen |= hasMethod; break;
        case Field::tier: r.tier = text; seen |= hasTier; break;
        case Field::status: r.status = text; seen |= hasStatus; break;
        case Field::bytes: ok = !value.get(r.bytes); seen |= hasBytes; break;
        case Field::trashedTo: ok = optionalText(r.trashedTo); break;
        case Field::ruleID: ok = optionalText(r.ruleID); break;
        case Field::error: ok = optionalText(r.error); break;
        case Field::restoredRecord: {
            Uuid u;
            ok = value.is_null() || (isText && uuidValue(text, u));
            if (value.is_null()) r.restoredRecord.reset();
            else r.restoredRecord = u;
            break;
        }
        case Field::trashedInode: {
            uint64_t inode = 0;
            ok = value.is_null() || !value.get(inode);
            if (value.is_null()) r.trashedInode.reset();
            else r.trashedInode = inode;
            break;
        }
        case Field::other: ok = true; break;
        }
        if (!ok) return std::nullopt;
    }
    if ((seen & required) != required) return std::nullopt;
    return r;
}

} // namespace

std::optional<std::string> AuditRecord::toJsonLine() const {
    nlohmann::ordered_json j;
    j["id"] = id.toString();
    j["batch"] = batch.toString();
    j["date"] = UtcDate::format(date);
    j["kind"] = kind;
    j["path"] = path;
    if (trashedTo) j["trashedTo"] = *trashedTo;
    j["bytes"] = bytes;
    j["method"] = method;
    if (ruleID) j["ruleID"] = *ruleID;
    j["tier"] = tier;
    j["status"] = status;
    if (error) j["error"] = *error;
    if (restoredRecord) j["restoredRecord"] = restoredRecord->toString();
    if (trashedInode) j["trashedInode"] = *trashedInode;
    try {
        return j.dump();
    } catch (const nlohmann::json::exception&) { // a text that is not valid UTF-8
        return std::nullopt;
    }
}

std::optional<AuditRecord> AuditRecord::fromJsonLine(std::string_view line) {
    // simdjson reads a little past the end of its input: each line is copied into a padded buffer. The
    // parser and buffer are kept per thread for ordinary lines; an outsized line gets its own, freed after.
    constexpr size_t keptCapacity = 1 << 20;
    if (line.size() > keptCapacity) {
        simdjson::dom::parser parser;
        std::string padded;
        return decoded(parser, padded, line);
    }
    thread_local simdjson::dom::parser parser;
    thread_local std::string padded;
    return decoded(parser, padded, line);
}

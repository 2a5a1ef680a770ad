#include "audit/AuditRecord.h"

#include "audit/AuditRecordBuilder.h"
#include "util/UtcDate.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace {

// One JSON object into a record.
std::optional<AuditRecord> decoded(simdjson::dom::parser& parser, std::string& padded, std::string_view line) {
    padded.assign(line);
    padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::object object;
    if (parser.parse(padded.data(), line.size(), false).get(object)) return std::nullopt;
    AuditRecordBuilder record;
    for (auto [key, value] : object) {
        std::string_view text;
        std::uint64_t number = 0;
        const bool ok = !value.get(text)         ? record.text(key, text)
                        : value.is_null()        ? record.null(key)
                        : !value.get(number)     ? record.unsignedNumber(key, number)
                                                 : record.otherValue(key);
        if (!ok) return std::nullopt;
    }
    return record.finish();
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
    if (trashKey) j["trashKey"] = trashKey->toString();
    if (intent) j["intent"] = intent->toString();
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

#include "audit/AuditRecord.h"

#include "audit/AuditRecordBuilder.h"
#include "util/UtcDate.h"
#include "util/JsonText.h"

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

// A parser that refuses what nests deeper than any reader of ours accepts (a record is one flat object).
simdjson::dom::parser shallowParser() {
    simdjson::dom::parser parser;
    // Failing here (no memory) leaves the parse itself to fail.
    [[maybe_unused]] const simdjson::error_code error = parser.allocate(4096, JsonText::deepestNesting);
    return parser;
}

} // namespace

std::optional<std::string> AuditRecord::toJsonLine() const {
    std::string line;
    if (!appendJsonLine(line)) return std::nullopt; // a text that is not valid UTF-8
    return line;
}

bool AuditRecord::appendJsonLine(std::string& line) const {
    // Written member by member (a cleanup writes two lines per item, and building a JSON object first cost
    // more than the rest of the line's work); the text is what nlohmann's writer makes of the same object.
    const size_t start = line.size();
    line.reserve(start + 256 + path.size() + (trashedTo ? trashedTo->size() : 0) + (error ? error->size() : 0));
    bool ok = true;
    char separator = '{';
    auto key = [&](std::string_view name) {
        line += separator;
        separator = ',';
        line += '"';
        line += name;
        line += "\":";
    };
    auto text = [&](std::string_view name, std::string_view value) {
        key(name);
        ok = ok && JsonText::appendString(line, value);
    };
    auto number = [&](std::string_view name, std::uint64_t value) {
        key(name);
        line += std::to_string(value);
    };
    text("id", id.toString());
    text("batch", batch.toString());
    text("date", UtcDate::format(date));
    text("kind", kind);
    text("path", path);
    if (trashedTo) text("trashedTo", *trashedTo);
    number("bytes", bytes);
    text("method", method);
    if (ruleID) text("ruleID", *ruleID);
    text("tier", tier);
    text("status", status);
    if (error) text("error", *error);
    if (restoredRecord) text("restoredRecord", restoredRecord->toString());
    if (trashedInode) number("trashedInode", *trashedInode);
    if (trashKey) text("trashKey", trashKey->toString());
    if (intent) text("intent", intent->toString());
    line += '}';
    if (!ok) line.resize(start);
    return ok;
}

std::optional<AuditRecord> AuditRecord::fromJsonLine(std::string_view line) {
    // simdjson reads a little past the end of its input: each line is copied into a padded buffer. The
    // parser and buffer are kept per thread for ordinary lines; an outsized line gets its own, freed after.
    constexpr size_t keptCapacity = 1 << 20;
    if (line.size() > keptCapacity) {
        simdjson::dom::parser parser = shallowParser();
        std::string padded;
        return decoded(parser, padded, line);
    }
    thread_local simdjson::dom::parser parser = shallowParser();
    thread_local std::string padded;
    return decoded(parser, padded, line);
}

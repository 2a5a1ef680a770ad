/*
 * Turns a run of JSON members into an AuditRecord, with one entry point per type of value. Each
 * entry point passes its key to seen(), which marks required keys in required_ and returns the
 * enumerator that picks the field to set. finish() looks only at those marks, so the caller must
 * stop at the first false answer: a refused value has already marked its key as given.
 */
#include "audit/AuditRecordBuilder.h"

#include "util/UtcDate.h"

#include <iterator>
#include <string>
#include <utility>

namespace {

// The nine low bits, 0x1FF, one for each of the first nine entries of the table in seen(). A new
// required key changes this count, the 9 tested there and the table's order together.
constexpr unsigned kEveryRequiredKey = (1u << 9) - 1;

// Sets `field` (a Uuid or an optional one) when `text` is a UUID.
template <class Field> bool assignUuid(std::string_view text, Field& field) {
    auto uuid = Uuid::parse(std::string(text));
    // A failed parse leaves the field as it was.
    if (uuid) field = *uuid;
    return uuid.has_value();
}

} // namespace

AuditRecordBuilder::Key AuditRecordBuilder::seen(std::string_view key) {
    // The required keys first, in the order of their bits.
    static const std::pair<std::string_view, Key> keys[] = {
        {"id", Key::id},
        {"batch", Key::batch},
        {"date", Key::date},
        {"kind", Key::kind},
        {"path", Key::path},
        {"bytes", Key::bytes},
        {"method", Key::method},
        {"tier", Key::tier},
        {"status", Key::status},
        {"trashedTo", Key::trashedTo},
        {"ruleID", Key::ruleID},
        {"error", Key::error},
        {"restoredRecord", Key::restoredRecord},
        {"trashedInode", Key::trashedInode},
        {"trashKey", Key::trashKey},
        {"intent", Key::intent},
    };
    for (unsigned i = 0; i < std::size(keys); ++i) {
        if (keys[i].first != key) continue;
        // "kind", at position 3, sets bit value 8; a repeated key sets its bit again without
        // effect. Entries from "trashedTo" on set none, so their absence is accepted.
        if (i < 9) required_ |= 1u << i;
        return keys[i].second;
    }
    return Key::other;
}

bool AuditRecordBuilder::text(std::string_view key, std::string_view value) {
    switch (seen(key)) {
    case Key::id: return assignUuid(value, record_.id);
    case Key::batch: return assignUuid(value, record_.batch);
    case Key::restoredRecord: return assignUuid(value, record_.restoredRecord);
    case Key::trashKey: return assignUuid(value, record_.trashKey);
    case Key::intent: return assignUuid(value, record_.intent);
    case Key::date: {
        auto date = UtcDate::parse(value);
        if (date) record_.date = *date;
        return date.has_value();
    }
    case Key::kind: record_.kind = value; return true;
    case Key::path: record_.path = value; return true;
    case Key::method: record_.method = value; return true;
    case Key::tier: record_.tier = value; return true;
    case Key::status: record_.status = value; return true;
    case Key::trashedTo: record_.trashedTo = std::string(value); return true;
    case Key::ruleID: record_.ruleID = std::string(value); return true;
    case Key::error: record_.error = std::string(value); return true;
    case Key::other: return true;
    // Numbers are not converted from text: "bytes" given as the string "12" is refused.
    case Key::bytes:
    case Key::trashedInode: return false;
    }
    return false;
}

bool AuditRecordBuilder::unsignedNumber(std::string_view key, std::uint64_t value) {
    switch (seen(key)) {
    case Key::bytes: record_.bytes = value; return true;
    case Key::trashedInode: record_.trashedInode = value; return true;
    case Key::other: return true;
    default: return false;
    }
}

// For an optional key null equals absence, and the reset also drops a value given earlier in the
// same object. Required keys fall to the default and are refused.
bool AuditRecordBuilder::null(std::string_view key) {
    switch (seen(key)) {
    case Key::trashedTo: record_.trashedTo.reset(); return true;
    case Key::ruleID: record_.ruleID.reset(); return true;
    case Key::error: record_.error.reset(); return true;
    case Key::restoredRecord: record_.restoredRecord.reset(); return true;
    case Key::trashedInode: record_.trashedInode.reset(); return true;
    case Key::trashKey: record_.trashKey.reset(); return true;
    case Key::intent: record_.intent.reset(); return true;
    case Key::other: return true;
    default: return false;
    }
}

// So "bytes" with -1 is refused, while an unknown key holding an object passes.
bool AuditRecordBuilder::otherValue(std::string_view key) { return seen(key) == Key::other; }

std::optional<AuditRecord> AuditRecordBuilder::finish() {
    if (required_ != kEveryRequiredKey) return std::nullopt;
    // The record is moved out, so a builder serves one object and finish() is called once.
    return std::move(record_);
}

#pragma once
#include "audit/AuditRecord.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Fills an AuditRecord from the members of one JSON object, one key and value at a time, whatever reads the
// JSON: the one place that knows the record's keys, the type each takes and which are required. A key
// given twice takes its last value; keys it does not know take any value.
class AuditRecordBuilder {
public:
    // Each answers false when the key takes no value of that type: the line is then not a record.
    bool text(std::string_view key, std::string_view value);
    bool unsignedNumber(std::string_view key, std::uint64_t value);
    bool null(std::string_view key);
    // Any other value: true, false, a negative or fractional number, an object, an array.
    bool otherValue(std::string_view key);

    // The record once every required key was given; nothing otherwise.
    std::optional<AuditRecord> finish();

private:
    enum class Key {
        id, batch, date, kind, path, trashedTo, bytes, method, ruleID, tier, status, error, restoredRecord,
        trashedInode, trashKey, intent, other
    };
    Key seen(std::string_view key);

    AuditRecord record_;
    unsigned required_ = 0;  // one bit per required key given
};

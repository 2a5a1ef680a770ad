#pragma once
#include "audit/AuditRecord.h"
#include "progress/Level.h"
#include "progress/ProgressStats.h"

#include <cstdint>
#include <vector>

class AuditLog;

// The level ladder and the progress figures computed from the audit log.
class Progression {
public:
    Progression() = delete;

    // The level whose floor is the highest one not above `bytes` (a floor is reached at exactly its value).
    static Level level(uint64_t bytes);

    // Net cleaned bytes: the bytes of the done "clean" records that moved to the Trash or deleted, minus
    // the bytes of the done "restore" records; 0 when the restores are larger.
    static uint64_t cleanedBytes(const std::vector<AuditRecord>& records);

    // The figures the badges are judged on; the two flags come from the application.
    static ProgressStats stats(const std::vector<AuditRecord>& records, bool ranDuplicates, bool fullDiskAccess);
    // The same over every readable record of a log, visited in place (no copy of the log is made).
    static ProgressStats stats(AuditLog& log, bool ranDuplicates, bool fullDiskAccess);
};

#pragma once
// The audit log of a heavy user, shared by the audit benchmarks: clean records of items moved to the Trash
// in batches of 20, one item in 200 undone later (its restore record follows once ten are pending).
#include "audit/AuditRecord.h"

#include <functional>
#include <string>
#include <vector>

// The log's text, one line per record. `adjust` may change each clean record (its number, the record)
// before it is written, e.g. to point it at a real item in the Trash.
inline std::string heavyAuditLog(size_t lines, const std::string& trashFiles,
                                 const std::function<void(size_t, AuditRecord&)>& adjust = {}) {
    std::string log;
    Uuid batch = Uuid::random();
    std::vector<AuditRecord> undo;
    for (size_t i = 0; i < lines; ++i) {
        if (i % 20 == 0) batch = Uuid::random();
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = batch;
        r.date = 1780000000 + static_cast<double>(i);
        r.kind = "clean";
        r.path = "/home/someone/.cache/some-application/cache-folder/item-" + std::to_string(i);
        r.bytes = 4096 * (i % 97 + 1);
        r.method = "trash";
        r.ruleID = "app-caches";
        r.tier = "safe";
        r.status = "done";
        r.trashedTo = trashFiles + "/item-" + std::to_string(i);
        r.trashedInode = 1000000 + i;
        if (adjust) adjust(i, r);
        if (i % 200 == 1) {
            AuditRecord u = r;
            u.id = Uuid::random();
            u.kind = u.method = "restore";
            u.restoredRecord = r.id;
            u.trashedInode.reset();
            undo.push_back(u);
        }
        log += r.toJsonLine().value() + '\n';
        if (undo.size() == 10 || i + 1 == lines) {
            for (const auto& u : undo) log += u.toJsonLine().value() + '\n';
            undo.clear();
        }
    }
    return log;
}

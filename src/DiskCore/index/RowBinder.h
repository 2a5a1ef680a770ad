#pragma once
#include "util/SqliteStatement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Binds rows to an INSERT that is stepped again and again. A parameter keeps its value from one step to
// the next, so a number equal to the one already bound there is not bound again: a row shares its
// parent, owner, flags and most of its zeros with the row that was bound in its place before it.
class RowBinder {
public:
    explicit RowBinder(SqliteStatement& s)
        : s_(s), slots_(static_cast<size_t>(std::max(0, sqlite3_bind_parameter_count(s.get()))) + 1) {}

    void bind(int i, int64_t v) {
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::integer || slot.bits != v) {
            s_.bind(i, v);
            slot = {Slot::integer, v};
        }
    }
    void bind(int i, double v) {
        int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::real || slot.bits != bits) {
            s_.bind(i, v);
            slot = {Slot::real, bits};
        }
    }
    void bindNull(int i) {
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::null) {
            s_.bindNull(i);
            slot = {Slot::null, 0};
        }
    }
    // Text is always bound: it is read where it lies, and the row before lay elsewhere.
    void bindInPlace(int i, std::string_view v) {
        s_.bindInPlace(i, v);
        slots_[static_cast<size_t>(i)] = {Slot::unknown, 0};
    }

private:
    struct Slot {
        enum Type : uint8_t { unknown, integer, real, null } type = unknown;
        int64_t bits = 0;
    };
    SqliteStatement& s_;
    std::vector<Slot> slots_;
};

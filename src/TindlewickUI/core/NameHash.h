#pragma once
#include <cstdint>
#include <string_view>

// The colour hash of a name, shared by the treemap's folder pastels and the pie's slice colours: h = 5381,
// then h = h × 33 + scalar for each Unicode scalar of the name as shown (the bytes decoded as UTF-8, each
// invalid sequence as U+FFFD), wrapping in two's complement.
int64_t nameHash(std::string_view nameBytes);

// The slot of a name among `count` colours: |h % count|, truncating division (never |h| % count, which
// differs for negative h and overflows for the smallest one). `count` must be positive.
int nameSlot(std::string_view nameBytes, int count);

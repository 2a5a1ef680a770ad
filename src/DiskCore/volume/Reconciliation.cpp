#include "volume/Reconciliation.h"

#include <limits>

namespace {

// Sums never wrap: absurd figures from the system stop at the largest value.
uint64_t addClamped(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

uint64_t Reconciliation::fileVolumesBytes() const {
    uint64_t sum = 0;
    for (const auto& volume : volumes)
        if (volume.isFileVolume()) sum = addClamped(sum, volume.bytes);
    return sum;
}

std::vector<VolumeSlice> Reconciliation::otherVolumes() const {
    std::vector<VolumeSlice> others;
    for (const auto& volume : volumes)
        if (!volume.isFileVolume()) others.push_back(volume);
    return others;
}

uint64_t Reconciliation::otherVolumesBytes() const {
    uint64_t sum = 0;
    for (const auto& volume : volumes)
        if (!volume.isFileVolume()) sum = addClamped(sum, volume.bytes);
    return sum;
}

uint64_t Reconciliation::inUse() const {
    uint64_t sum = 0;
    for (const auto& volume : volumes) sum = addClamped(sum, volume.bytes);
    return sum;
}

int64_t Reconciliation::unseen() const {
    // Two's-complement difference: exact whenever the true difference fits in 64 signed bits.
    return static_cast<int64_t>(fileVolumesBytes() - scanned);
}

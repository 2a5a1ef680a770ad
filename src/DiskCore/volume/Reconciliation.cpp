/*
 * Derives totals and differences from the stored volume list on each call, caching nothing, so the
 * results follow any change to the fields. The file volumes and the other volumes split the list
 * in two by isFileVolume.
 */
#include "volume/Reconciliation.h"

#include "util/SaturatingAdd.h"

uint64_t Reconciliation::fileVolumesBytes() const {
    uint64_t sum = 0;
    for (const auto& volume : volumes)
        if (volume.isFileVolume()) sum = saturatingAdd(sum, volume.bytes);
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
        if (!volume.isFileVolume()) sum = saturatingAdd(sum, volume.bytes);
    return sum;
}

uint64_t Reconciliation::inUse() const {
    uint64_t sum = 0;
    for (const auto& volume : volumes) sum = saturatingAdd(sum, volume.bytes);
    return sum;
}

// With 5 bytes in file volumes and 8 scanned, the unsigned difference wraps and the cast reads it
// as -3.
int64_t Reconciliation::unseen() const {
    // Two's-complement difference: exact whenever the true difference fits in 64 signed bits.
    return static_cast<int64_t>(fileVolumesBytes() - scanned);
}

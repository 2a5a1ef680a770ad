/*
 * Works out which places a scan leaves unentered and which single mount point it may walk into, by
 * matching the home path against the system's mount table.
 */
#include "scan/ScanOptions.h"

#include "platform/MountTable.h"
#include "platform/UserFolders.h"
#include "util/PathText.h"

std::vector<std::string> ScanOptions::defaultExcluded() { return {"/proc", "/sys", "/dev", "/run"}; }

std::optional<std::string> ScanOptions::localMountHolding(const std::string& path, const std::string& mountinfo) {
    std::string bestMount, bestSource;
    bool found = false;
    for (const auto& mount : MountTable::parse(mountinfo)) {
        if (!PathText::isInside(path, mount.mountPoint)) continue;
        // A longer mount point is nearer; among equals the later line is mounted on top.
        if (!found || mount.mountPoint.size() >= bestMount.size()) {
            bestMount = mount.mountPoint;
            bestSource = mount.source;
            found = true;
        }
    }
    // Only the nearest mount decides, with no falling back to an outer one: if / comes from
    // /dev/sda2 but /home from nas:/home, a path under /home gives nothing.
    if (!found || !bestSource.starts_with("/dev/")) return std::nullopt;
    return bestMount;
}

std::optional<std::string> ScanOptions::homeMountPoint() {
    return localMountHolding(UserFolders::canonicalHome(), MountTable::readOwn());
}

/*
 * Supplies the default scan exclusions and finds the local mount that holds the home folder. The
 * lookup reads the kernel's mount table, picks the mount point nearest to the path and accepts it
 * only if its source is a device under /dev/. Parsing works on text passed in, so it does not
 * depend on the running system.
 */
#include "ScanOptions.h"

#include <fstream>
#include <sstream>

#include "UserFolders.h"

std::vector<std::string> ScanOptions::defaultExcluded() { return {"/proc", "/sys", "/dev", "/run"}; }

namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo octal escapes.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit above 3 would exceed one byte, since \377 is 255. "\040" gives 0 * 64
            // + 4 * 8 + 0 = 32, a space; anything that does not fit is copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Matches on whole path components: "/home" holds "/home/x" but not "/homework". The root is
// handled apart because it already ends in the slash that the general test looks for after the
// mount point.
bool isUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") return !path.empty() && path[0] == '/';
    return path == mountPoint ||
           (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
            path[mountPoint.size()] == '/');
}

} // namespace

std::optional<std::string> ScanOptions::localMountHolding(const std::string& path, const std::string& mountinfo) {
    std::istringstream lines(mountinfo);
    std::string line;
    std::string bestMount, bestSource;
    bool found = false;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) parts.push_back(f);
        if (parts.size() < 5) continue;
        // The optional fields begin at index 6 and vary in number, so the "-" separator has to be
        // searched for. Without one, dash ends at parts.size() and the line is skipped.
        size_t dash = 6;
        while (dash < parts.size() && parts[dash] != "-") ++dash;
        if (dash + 2 >= parts.size()) continue;
        const std::string mountPoint = unescapeMountField(parts[4]);
        const std::string source = unescapeMountField(parts[dash + 2]);
        if (!isUnder(path, mountPoint)) continue;
        // A longer mount point is nearer; among equals the later line is mounted on top.
        if (!found || mountPoint.size() >= bestMount.size()) {
            bestMount = mountPoint;
            bestSource = source;
            found = true;
        }
    }
    // The source is tested only after the nearest mount is chosen, so a network share mounted
    // below a local disk gives nothing instead of falling back to that disk.
    if (!found || bestSource.rfind("/dev/", 0) != 0) return std::nullopt;
    return bestMount;
}

std::optional<std::string> ScanOptions::homeMountPoint() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return localMountHolding(UserFolders::canonicalHome(), text.str());
}

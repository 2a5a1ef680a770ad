/*
 * Turns the text of the kernel's mount list into Mount records: readOwn fetches it, parse cuts it
 * into lines and fields, and unescape restores the paths. Fields are split at blanks first and
 * unescaped afterwards, since an escaped space must not split a path.
 */
#include "platform/MountTable.h"

#include "util/PathText.h"

#include <fstream>
#include <sstream>

std::vector<MountTable::Mount> MountTable::parse(const std::string& mountinfo) {
    std::vector<Mount> mounts;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        std::istringstream stream(line);
        std::vector<std::string> fields;
        for (std::string f; stream >> f;) fields.push_back(f);
        // Six fixed fields come first and any number of optional ones may follow, so the search
        // for the "-" begins at index 6.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // Both the type and the source must follow the dash; shorter lines are dropped.
        if (dash + 2 >= fields.size()) continue;
        mounts.push_back(Mount{fields[2], unescape(fields[3]), unescape(fields[4]), unescape(fields[dash + 1]),
                               unescape(fields[dash + 2])});
    }
    return mounts;
}

std::string MountTable::readOwn() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MountTable::unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    auto octal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    for (size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte (\377 is 255).
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool MountTable::isUnder(const std::string& path, const std::string& mountPoint) {
    return PathText::isInside(path, mountPoint);
}

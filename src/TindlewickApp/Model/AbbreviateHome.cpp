/*
 * Shortens paths for display by comparing text alone, without looking at the disk.
 */
#include "Model/AbbreviateHome.h"

#include "platform/UserFolders.h"

std::string abbreviateHome(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // A home of "//" was trimmed to "/" and ends here too; otherwise the path "/" would become
    // "~".
    if (home.empty() || home == "/") return std::string(path);
    if (path.substr(0, home.size()) != home) return std::string(path);
    const std::string_view rest = path.substr(home.size());
    if (!rest.empty() && rest.front() != '/') return std::string(path);
    return "~" + std::string(rest);
}

std::string abbreviateUserHome(std::string_view path) {
    std::string shown = abbreviateHome(path, UserFolders::canonicalHome());
    // Unchanged text means the first spelling did not match.
    if (shown != path) return shown;
    return abbreviateHome(path, UserFolders::home());
}

/*
 * Splits a path at its last slash. Both functions first drop trailing slashes and settle "/"
 * early, so the split never sees a bare root.
 */
#include "Lists/PathParts.h"

namespace {

// The path without trailing slashes, "/" kept.
std::string_view trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

} // namespace

namespace PathParts {

std::string lastComponent(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string containingFolder(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    // Trimming again removes doubled slashes: "/a//b" is cut to "/a/" and gives "/a". For "/x" the
    // cut leaves nothing, which means the root.
    std::string_view folder = trimmed(path.substr(0, slash));
    return folder.empty() ? "/" : std::string(folder);
}

} // namespace PathParts

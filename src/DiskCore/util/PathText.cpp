/*
 * Answers questions of containment and form from the bytes of a path alone.
 */
#include "util/PathText.h"

#include <filesystem>

bool PathText::isInside(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    return path == folder || isBelow(path, folder);
}

bool PathText::isBelow(std::string_view path, std::string_view folder) {
    // The root ends in its own slash, so the general test below would look one byte too far: for
    // "/a" it would find "a" at index 1.
    if (folder == "/") return path.size() > 1 && path.starts_with('/');
    // The size check keeps the index within `path`.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string PathText::lexicallyNormal(const std::string& path) {
    // Normalising keeps a trailing slash ("/a/" stays "/a/"), hence the loop after it, which stops
    // at the root.
    std::string normal = std::filesystem::path("/" + path).lexically_normal().native();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// By hand: std::filesystem::path folds "//" and drops empty parts, which is exactly what this must see.
bool PathText::isPlainAbsolute(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
    size_t from = 1;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string_view part = path.substr(from, slash == std::string_view::npos ? slash : slash - from);
        // A trailing slash is refused too: "/a/" yields "a", then an empty part.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

#pragma once
#include <string>
#include <string_view>

// Paths as byte strings, the way the core writes them: absolute, "/"-separated, no trailing "/" except the
// root. The lexical helpers never touch the disk.
class PathText {
public:
    // The folder holding `path`: trailing slashes dropped, then the last component and the slashes before
    // it. "/" for a path right below the root and for the root itself; "" when there is no slash at all.
    // The answer is always a leading part of `path` (a view into it, nothing copied).
    static std::string_view parentOf(std::string_view path);
    // The last component, trailing slashes dropped; "/" for the root (and any run of slashes), "" for "".
    static std::string_view nameOf(std::string_view path);
    // True when `path` is `folder` itself or lies below it, compared by whole components ("/ab" is not
    // inside "/a"); every absolute path is inside "/".
    static bool isInside(std::string_view path, std::string_view folder);
    // True when `path` lies strictly below `folder` (inside it and not the folder itself).
    static bool isBelow(std::string_view path, std::string_view folder);
    // An absolute path with repeated slashes and "." parts removed and ".." parts resolved by their text
    // alone (".." of the root is the root), without a trailing slash.
    static std::string lexicallyNormal(const std::string& path);
    // Absolute, not "/", no NUL byte, and every part between single slashes non-empty and neither "." nor
    // "..".
    static bool isPlainAbsolute(std::string_view path);

private:
    static std::string_view withoutTrailingSlashes(std::string_view path);
};

// Defined here so the classifier's per-component loop can inline them.
inline std::string_view PathText::withoutTrailingSlashes(std::string_view path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

// By hand rather than std::filesystem::path: a trailing slash ends the path there (parent_path("/a/b/") is
// "/a/b"), and the classifier asks for each ancestor of every path, where a view costs nothing.
inline std::string_view PathText::parentOf(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    size_t end = slash;
    while (end > 1 && trimmed[end - 1] == '/') --end;
    return path.substr(0, end);
}

inline std::string_view PathText::nameOf(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return trimmed;
    const size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

#include "util/PathText.h"

#include <filesystem>

namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

} // namespace

// By hand rather than std::filesystem::path: a trailing slash ends the path there (parent_path("/a/b/") is
// "/a/b"), and the classifier asks for each ancestor of every path, where a view costs nothing.
std::string_view PathText::parentOf(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    size_t end = slash;
    while (end > 1 && trimmed[end - 1] == '/') --end;
    return path.substr(0, end);
}

std::string_view PathText::nameOf(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return trimmed;
    const size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

bool PathText::isInside(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    return path == folder || isBelow(path, folder);
}

bool PathText::isBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 && path.starts_with('/');
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string PathText::lexicallyNormal(const std::string& path) {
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
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

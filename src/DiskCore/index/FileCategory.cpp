/*
 * Sorts entries into display categories by looking names and extensions up in fixed lists, and
 * converts categories to and from their stored text. The package mark is decided first, then the
 * folder names, then the extension, and the first match wins. The text conversions share one table
 * indexed by the enumeration's value.
 */
#include "index/FileCategory.h"

#include "util/AsciiText.h"

#include <algorithm>

namespace {

template <size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Compared byte for byte and with the whole name, so "build" matches while "Build" or "build2" is
// a plain folder.
constexpr std::array<std::string_view, 22> cacheBuildFolders = {
    "node_modules", ".next", "DerivedData", "Caches", ".cache", "build", "target", "Pods",
    ".gradle", ".npm", "venv", ".venv", "__pycache__", ".build", "dist", "CoreSimulator",
    "iOS DeviceSupport", "vm_bundles", "Code Cache", "GPUCache", ".pnpm-store", ".yarn"};

constexpr std::array<std::string_view, 5> systemFolders = {"System", "usr", "bin", "sbin", "cores"};

constexpr std::array<std::string_view, 24> mediaExtensions = {
    "jpg", "jpeg", "png", "heic", "gif", "tiff", "psd", "raw", "cr2", "dng", "mov", "mp4",
    "m4v", "mkv", "avi", "mp3", "wav", "m4a", "aac", "flac", "aiff", "webm", "webp", "svg"};

// "raw" is in the media list as well; since media is tried first, "disk.raw" comes out as media.
constexpr std::array<std::string_view, 19> archiveExtensions = {
    "zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar", "dmg", "iso",
    "pkg", "qcow2", "img", "vmdk", "vdi", "raw", "ipa", "apk", "aab"};

constexpr std::array<std::string_view, 28> codeExtensions = {
    "swift", "js", "jsx", "ts", "tsx", "py", "rs", "go", "c", "h", "m", "mm", "cpp", "java",
    "kt", "json", "html", "css", "o", "a", "dylib", "class", "map", "rb", "sh", "yml", "yaml", "plist"};

constexpr std::array<std::string_view, 14> documentExtensions = {
    "pdf", "doc", "docx", "pages", "key", "numbers", "xls", "xlsx", "ppt", "pptx", "txt", "md", "csv", "rtf"};

struct Names {
    const char* raw;
    const char* label;
};

// Must stay in the order of FileCategory::Value: rawValue() and label() index it by value, and
// fromRawValue() casts a position back to a value. A new case needs its row at the same position,
// and a larger size here and in allCases().
constexpr std::array<Names, 9> names = {{
    {"folder", "Folder"},
    {"media", "Media"},
    {"code", "Code"},
    {"archive", "Archives & images"},
    {"app", "Apps & bundles"},
    {"cacheBuild", "Caches & build output"},
    {"system", "System"},
    {"document", "Documents"},
    {"other", "Other"},
}};

// The text after the last period, lower-cased in ASCII (other bytes are kept). A leading period
// (a hidden file such as ".json" or ".bashrc") does not start an extension, and a final period gives none.
std::string extensionOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    // Only the last part counts: "Backup.tar.GZ" gives "gz". Lower-casing is what lets the
    // lower-case lists match.
    return AsciiText::lowered(name.substr(dot + 1));
}

}  // namespace

FileCategory FileCategory::of(std::string_view name, EntryKind kind, bool isPackage) {
    // Comes before the folder test, so a package that is a directory named "build" is still an
    // app.
    if (isPackage) return app;
    if (kind == EntryKind::directory) {
        if (contains(cacheBuildFolders, name)) return cacheBuild;
        if (contains(systemFolders, name)) return system;
        return folder;
    }
    // Symlinks and other non-folders come here too and are judged by their own name, not by what
    // they point to.
    std::string ext = extensionOf(name);
    if (ext.empty()) return other;
    if (contains(mediaExtensions, ext)) return media;
    if (contains(archiveExtensions, ext)) return archive;
    if (contains(codeExtensions, ext)) return code;
    if (contains(documentExtensions, ext)) return document;
    return other;
}

std::string FileCategory::rawValue() const { return names[static_cast<size_t>(value_)].raw; }

std::optional<FileCategory> FileCategory::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < names.size(); ++i)
        if (raw == names[i].raw) return FileCategory(static_cast<Value>(i));
    return std::nullopt;
}

std::string FileCategory::label() const { return names[static_cast<size_t>(value_)].label; }

const std::array<FileCategory, 9>& FileCategory::allCases() {
    // Built once on the first call, so the returned reference stays valid for later use.
    static const std::array<FileCategory, 9> all = {folder, media, code, archive, app,
                                                     cacheBuild, system, document, other};
    return all;
}

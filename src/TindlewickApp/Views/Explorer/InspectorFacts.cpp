/*
 * Turns an entry into the inspector's texts and decides which buttons it offers, from the
 * arguments alone and without touching widgets. rows() is the main part: it starts with type and
 * size, chooses between folder and file rows, and adds the share, clone, error and scan rows only
 * when the entry calls for them. The order of the calls to emplace_back is the order on display.
 */
#include "Explorer/InspectorFacts.h"

#include "Common/Words.h"
#include "Common/FormatMediumDate.h"
#include "Common/RowLook.h"
#include "core/FormatBytes.h"

namespace {

// The exact count follows the short form, grouped by the locale: 1536 ends in "(1,536 bytes)" in
// US English.
QString bytesWithCount(uint64_t bytes, const QLocale& locale) {
    return formatBytes(bytes, locale) + QStringLiteral(" (") + locale.toString(static_cast<qulonglong>(bytes)) +
           QStringLiteral(" bytes)");
}

// True only strictly inside, so a folder is not inside itself. The slash test keeps "/data/ab" out
// of "/data/a". The root has its own branch because its slash is already part of the prefix. Other
// folders must come without a trailing slash, and the length test makes the index below valid.
bool isInside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size()) return false;
    if (folder == "/") return path.front() == '/';
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

QString InspectorFacts::title(const EntryInfo& entry) {
    return entry.name == "/" ? words("Macintosh HD") : RowLook::decoded(entry.name);
}

QString InspectorFacts::typeText(const EntryInfo& entry) {
    QString kind;
    // The package flag wins over the kind, so a package whose kind is directory reads "Package",
    // although rows() still gives it the folder rows.
    if (entry.isPackage) {
        kind = QStringLiteral("Package");
    } else {
        switch (entry.kind) {
        case EntryKind::file: kind = QStringLiteral("File"); break;
        case EntryKind::directory: kind = QStringLiteral("Folder"); break;
        case EntryKind::symlink: kind = QStringLiteral("Symlink"); break;
        case EntryKind::other: kind = QStringLiteral("Other"); break;
        }
    }
    const FileCategory category = FileCategory::of(entry.name, entry.kind, entry.isPackage);
    if (category == FileCategory::folder) return kind;
    return kind + QStringLiteral(", ") + QString::fromStdString(category.label());
}

std::vector<InspectorFacts::Row> InspectorFacts::rows(const EntryInfo& e, const std::string& path,
                                                      const std::optional<EntryInfo>& current,
                                                      const std::string& currentPath, const QLocale& locale) {
    const bool folder = e.kind == EntryKind::directory;
    std::vector<Row> out;
    out.emplace_back(QStringLiteral("Type"), typeText(e));
    out.emplace_back(QStringLiteral("On disk"), bytesWithCount(e.totalAlloc, locale));
    if (folder) {
        out.emplace_back(QStringLiteral("Files inside"), locale.toString(static_cast<qulonglong>(e.fileCount)));
        out.emplace_back(QStringLiteral("Directly inside"), formatBytes(e.selfAlloc, locale));
    } else {
        out.emplace_back(QStringLiteral("Logical size"), bytesWithCount(e.logicalSize, locale));
    }
    // The share needs a non-zero total to divide by, and it is left out for the folder itself and
    // for entries outside it. An entry of 250 in a folder of 1000 shows 25.0%.
    if (current && current->totalAlloc != 0 && current->id != e.id && isInside(path, currentPath)) {
        const double share = static_cast<double>(e.totalAlloc) / static_cast<double>(current->totalAlloc) * 100;
        out.emplace_back(QStringLiteral("Share of folder"), QString::asprintf("%.1f%%", share));
    }
    out.emplace_back(QStringLiteral("Modified"), formatMediumDateTime(e.mtime, locale));
    out.emplace_back(QStringLiteral("Accessed"), formatMediumDateTime(e.atime, locale));
    out.emplace_back(QStringLiteral("Owner uid"), QString::number(e.uid));
    // Padded to at least eight hexadecimal digits, so 32 shows as 0x00000020.
    out.emplace_back(QStringLiteral("Flags"), QString::asprintf("0x%08X", e.flags));
    out.emplace_back(QStringLiteral("Inode"), QString::number(e.inode));
    // Link and clone rows are for anything but folders. With rawAlloc 12288 and allocSize 4096 the
    // clone row appears, unless the entry is a repeated hard link.
    if (!folder) {
        out.emplace_back(QStringLiteral("Hard links"),
                         QString::number(e.nlink) + (e.isHardlinkDup ? QStringLiteral(" (counted once, shared)") : QString()));
        // A repeated hard link's raw size differs from its counted zero for a reason the links row gives.
        if (e.rawAlloc != e.allocSize && !e.isHardlinkDup)
            out.emplace_back(QStringLiteral("Clone sharing"),
                             formatBytes(e.rawAlloc, locale) + QStringLiteral(" on disk, ") + formatBytes(e.allocSize, locale) +
                                 QStringLiteral(" counted here. The rest is shared with a clone counted elsewhere."));
    }
    if (e.err != 0) out.emplace_back(QStringLiteral("Read error"), RowLook::errorText(e.err));
    // Kind 2 names a mounted volume; every other non-zero kind gets the general text.
    if (e.skipKind != 0)
        out.emplace_back(QStringLiteral("Scan"),
                         e.skipKind == 2 ? words("Another volume is mounted here (a disk image, say). Its bytes are "
                                               "already counted where the image file lives.")
                                         : QStringLiteral("Skipped on purpose (virtual or duplicate volume)"));
    return out;
}

bool InspectorFacts::offersOpen(const EntryInfo& entry, const std::optional<EntryInfo>& current) {
    // With no current folder, every directory can be opened.
    return entry.kind == EntryKind::directory && (!current || current->id != entry.id);
}

// The root is recognised by its missing parent, not by its name as in title().
bool InspectorFacts::offersCleanup(const EntryInfo& entry) { return entry.parentID.has_value(); }

// The empty test has to come first, since front() needs at least one character.
bool InspectorFacts::pathActionsEnabled(const std::string& path) { return !path.empty() && path.front() == '/'; }

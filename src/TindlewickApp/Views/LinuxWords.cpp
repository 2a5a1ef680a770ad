/*
 * Swaps a whole text for its Linux wording through one hash lookup. The match is exact, down to
 * case and punctuation: "your Mac" alone becomes "your computer", while a longer sentence
 * containing it comes back unchanged.
 */
#include "LinuxWords.h"

#include <QHash>

namespace LinuxWords {

QString of(const QString& macText) {
    // Built on the first call and kept for later ones. A key must equal the caller's text exactly,
    // so rewording a text there without changing it here silently brings the macOS wording back.
    static const QHash<QString, QString> table{
        {QStringLiteral("Show in Finder"), QStringLiteral("Show in Folder")},
        {QStringLiteral("Macintosh HD"), QStringLiteral("Computer")},
        {QStringLiteral("Scan my Mac"), QStringLiteral("Scan my computer")},
        {QStringLiteral("your Mac"), QStringLiteral("your computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("in macOS Trash."), QStringLiteral("in Trash.")},
        {QStringLiteral("Empty Entire macOS Trash..."), QStringLiteral("Empty Entire Trash...")},
        {QStringLiteral("Empty entire macOS Trash"), QStringLiteral("Empty entire Trash")},
        {QStringLiteral("Open Trash in Finder"), QStringLiteral("Open Trash in File Manager")},
        {QStringLiteral("Full Disk Access is off"), QStringLiteral("File access is limited")},
        {QStringLiteral("Mail, Photos, iCloud and device backups"), QStringLiteral("your home folder")},
        // Here a mount point is entered by no scan, so its bytes are counted nowhere.
        {QStringLiteral("Another volume is mounted here (a disk image, say). Its bytes are already counted where "
                        "the image file lives."),
         QStringLiteral("Another file system is mounted here. Its bytes are not counted in this scan.")},
    };
    // The text is both key and fallback, so a miss returns it as it came.
    return table.value(macText, macText);
}

} // namespace LinuxWords

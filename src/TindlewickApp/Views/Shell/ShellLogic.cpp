/*
 * Turns plain values from the model, the preferences and the layout into the shell's choices,
 * sizes and texts. The functions keep no state between calls, so they can be called in any order
 * and give the same result for the same input and locale. Wording that differs between systems
 * goes through words(), while byte counts go through formatBytes.
 */
#include "Shell/ShellLogic.h"

#include "Model/LinuxWords.h"
#include "core/FormatBytes.h"
#include "platform/MountTable.h"

#include <QLocale>

#include <algorithm>
#include "core/DisplayName.h"

#include <cmath>

namespace ShellLogic {

// The view's length is passed along because a string_view need not end in a zero byte.
QString words(std::string_view designed) {
    const std::string_view shown = LinuxWords::forText(designed);
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

MainArea mainAreaFor(bool hasIndex, bool onboarded) {
    if (hasIndex) return MainArea::explorer;
    return onboarded ? MainArea::emptyState : MainArea::onboarding;
}

bool bannerVisible(bool hasIndex, bool onboarded, bool hasAccess, bool critical) {
    return !hasAccess && !critical && (onboarded || hasIndex);
}

// Three cases: no summary gives the general sentence, a count above 0 is named, and a count of 0
// says only that folders may be missing.
QString bannerText(const std::optional<ScanSummary>& summary) {
    const QString off = words("Full Disk Access is off");
    const QString missing = words("Mail, Photos, iCloud and device backups");
    if (!summary)
        return words("Full Disk Access is off, so Mail, Photos, iCloud and device backups are missing from these results.");
    if (summary->errorCount > 0)
        return off + ", so " + QString::number(uint64_t(summary->errorCount)) + " folders couldn't be read, including " +
               missing + ".";
    return off + ", so some folders may be missing.";
}

// The floor of 78 holds up to a breadcrumb height of 42; a height of 50 gives 86.
double topBarHeight(double breadcrumbHeight) { return std::max(breadcrumbHeight + 36, 78.0); }

// With a width of 1000, a wordmark of 200 and controls of 300, 1000 - 40 - 200 - 12 - 16 - 300
// leaves 432.
double breadcrumbBudget(double width, double wordmarkWidth, double controlsWidth) {
    return std::max(width - 2 * topBarMargin - wordmarkWidth - crumbsLead - controlsLead - controlsWidth, 0.0);
}

// Title and fill are chosen separately: without an index the first-scan title wins even when
// needsRescan is set, but the fill is still orange.
ScanButtonLook scanButtonLook(bool hasIndex, bool needsRescan, bool scanning) {
    QString title = !hasIndex ? words("Scan my Mac") : needsRescan ? QString("Rescan needed") : QString("Rescan");
    return {title, needsRescan ? Ink::Name::orange : Ink::Name::mint, !scanning};
}

double usedShare(uint64_t total, uint64_t free) {
    if (total == 0) return 0;
    // Capping free at total keeps the unsigned subtraction from wrapping: total 100 and free 120
    // give 0, not a huge number.
    return double(total - std::min(total, free)) / double(total);
}

// Half the marker's width is taken off to centre it on the boundary: width 200 at 0.5 gives 98.5,
// and a share of 0 gives -1.5.
double markerX(double width, double used) { return width * used - 1.5; }

QString scanCountsText(const std::optional<ScanProgress>& progress) {
    if (!progress) return "Warming up";
    return QLocale().toString(qulonglong(progress->files)) + " files, " + formatBytes(progress->bytes);
}

QString crumbTitle(const std::string& name) {
    if (name == "/") return words("Macintosh HD");
    return displayName(name);
}

QString volumeText(const std::string& rootFileSystemType) {
    const QString computer = words("Macintosh HD");
    if (rootFileSystemType.empty()) return computer;
    return computer + QString::fromUtf8(" · ") + QString::fromUtf8(rootFileSystemType.c_str());
}

std::string rootFileSystemType(const std::string& mountinfo) {
    std::string type;
    // Later lines are mounted on top: the last mount at "/" is the one in use.
    for (const auto& mount : MountTable::parse(mountinfo))
        if (mount.mountPoint == "/") type = mount.fsType;
    return type;
}

double storedPaneSize(const std::optional<PreferencesStore::Value>& stored, double fallback) {
    if (!stored) return fallback;
    double value = 0;
    if (const auto* d = std::get_if<double>(&*stored)) value = *d;
    else if (const auto* i = std::get_if<int64_t>(&*stored)) value = double(*i);
    else return fallback;
    // NaN compares false with both bounds, so it takes the isfinite test to turn it away.
    if (!std::isfinite(value) || value <= 0 || value > 100'000) return fallback;
    return value;
}

QString purgeMessageText(uint64_t trashBytes) {
    return "Delete the " + formatBytes(trashBytes) + " Tindlewick moved to the Trash, or permanently empty all Trash on " +
           words("this Mac") + ".";
}

QString purgeOursChoice(uint64_t trashBytes) { return "Delete Tindlewick items (" + formatBytes(trashBytes) + ")"; }

} // namespace ShellLogic

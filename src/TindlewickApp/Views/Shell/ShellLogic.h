#pragma once
#include "core/Ink.h"
#include "index/ScanSummary.h"
#include "platform/PreferencesStore.h"
#include "scan/ScanProgress.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The main window's decisions and texts as plain functions of the model's values.
namespace ShellLogic {

// A designed text in this system's words.
QString words(std::string_view designed);

enum class MainArea { onboarding, emptyState, explorer };
// The explorer once an index is open; before that the first-scan screen, or the welcome before onboarding.
MainArea mainAreaFor(bool hasIndex, bool onboarded);
// The limited-access banner: only without access, never on a critically full disk, and not during onboarding
// unless an index is already open.
bool bannerVisible(bool hasIndex, bool onboarded, bool hasAccess, bool critical);
QString bannerText(const std::optional<ScanSummary>& summary);

// The top bar's height for the breadcrumbs' height, and the width the breadcrumbs may take in a bar `width`
// wide: what is left between the wordmark and the controls as they are laid out (the bar's margins of 20,
// 12 after the wordmark, at least 16 before the controls), never below 0.
double topBarHeight(double breadcrumbHeight);
double breadcrumbBudget(double width, double wordmarkWidth, double controlsWidth);
constexpr double topBarMargin = 20;
constexpr double crumbsLead = 12;
constexpr double controlsLead = 16;

struct ScanButtonLook {
    QString title;
    Ink::Name fill;
    bool enabled;
};
// The scan button, and the menu item that shares its truth.
ScanButtonLook scanButtonLook(bool hasIndex, bool needsRescan, bool scanning);

// The used share of the volume, 0 to 1; 0 without a total.
double usedShare(uint64_t total, uint64_t free);
// The leading edge of the 3-pixel marker on a usage bar `width` wide.
double markerX(double width, double used);

// "Warming up" before the first counts, then "<files> files, <size>" with digit grouping.
QString scanCountsText(const std::optional<ScanProgress>& progress);
// The crumb's label: the scan root "/" is the computer.
QString crumbTitle(const std::string& name);
// The meter's volume line: "Computer · " and the root file system's type, or "Computer" when unknown.
QString volumeText(const std::string& rootFileSystemType);
// The type of the file system mounted at "/" in a mountinfo text ("" when none is).
std::string rootFileSystemType(const std::string& mountinfo);

// A pane size kept in the preferences: a finite number above 0 and at most 100,000 is used as stored (even
// outside the divider's range); anything else, or nothing, reads as the default.
double storedPaneSize(const std::optional<PreferencesStore::Value>& stored, double fallback);

// The texts of the Trash confirmation for our own trashed bytes.
QString purgeMessageText(uint64_t trashBytes);
QString purgeOursChoice(uint64_t trashBytes);

} // namespace ShellLogic

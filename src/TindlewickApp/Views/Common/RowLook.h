#pragma once
#include "core/InkRef.h"
#include "index/EntryInfo.h"
#include "rules/Classification.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <string>

// What the explorer's rows show of an entry, as plain values: icon names and colours, tooltips and texts.
namespace RowLook {

// The folder listing's kind tile: "shippingbox.fill" for a package, else "folder.fill", "link" or "doc.fill".
QString iconName(const EntryInfo& entry);
// The search results' kind tile: "folder.fill" for any folder (packages too), else "doc.fill".
QString hitIconName(const EntryInfo& entry);
// The kind tile's fill: the verdict's treemap tone colour (mint, orange or red by tier with a rule, lilac
// when left alone, hover otherwise); hover without a verdict.
InkRef iconColor(const std::optional<Classification>& c);
// The tier dot's tooltip: "Safe", "Review", "Protected", or nothing.
QString tierTooltip(std::optional<SafetyTier> tier);
// A verdict's dot tooltip: its badge word ("Left alone" for what no rule protects), or nothing.
QString verdictTooltip(const std::optional<Classification>& verdict);
// The operating system's text for an error number.
QString errorText(int err);
// "Unreadable: " and the error's text.
QString unreadableTooltip(int err);
// The Items column: a folder's file count with digit grouping; empty for anything else.
QString itemsText(const EntryInfo& entry, const QLocale& locale = QLocale());
// A name or path from the disk as shown: displayName() (decoded, invalid sequences replaced, control and
// bidirectional characters shown instead of obeyed).
QString decoded(const std::string& bytes);
// The folder that holds a path: the path without its last component ("/" for an entry of the root).
std::string parentPath(const std::string& path);

} // namespace RowLook

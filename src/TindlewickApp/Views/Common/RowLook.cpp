#include "Common/RowLook.h"

#include "core/DisplayName.h"

#include "core/Looks.h"

#include <cstring>

namespace RowLook {

QString iconName(const EntryInfo& entry) {
    if (entry.isPackage) return QStringLiteral("shippingbox.fill");
    switch (entry.kind) {
    case EntryKind::directory: return QStringLiteral("folder.fill");
    case EntryKind::symlink: return QStringLiteral("link");
    default: return QStringLiteral("doc.fill");
    }
}

QString hitIconName(const EntryInfo& entry) {
    return entry.kind == EntryKind::directory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
}

InkRef iconColor(const std::optional<Classification>& c) {
    // The same colour as the entry's cell in the treemap: a verdict a rule gave, or one that leaves the
    // entry alone, in its colour of the looks; anything else neutral.
    if (!c || (!c->rule && !Looks::isLeftAlone(*c))) return Ink::Name::hover;
    return Looks::tint(*c);
}

QString tierTooltip(std::optional<SafetyTier> tier) { return tier ? Looks::shortText(*tier) : QString(); }

QString verdictTooltip(const std::optional<Classification>& verdict) {
    return verdict ? Looks::badgeText(*verdict) : QString();
}

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString unreadableTooltip(int err) { return QStringLiteral("Unreadable: ") + errorText(err); }

QString itemsText(const EntryInfo& entry, const QLocale& locale) {
    return entry.kind == EntryKind::directory ? locale.toString(static_cast<qulonglong>(entry.fileCount)) : QString();
}

QString decoded(const std::string& bytes) { return displayName(bytes); }

std::string parentPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace RowLook

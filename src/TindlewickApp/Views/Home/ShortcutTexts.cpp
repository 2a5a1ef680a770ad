/*
 * Chooses the wording for a shortcut that cannot be held; callers pass in the session type, so the
 * two line functions depend on their arguments alone.
 */
#include "Home/ShortcutTexts.h"

namespace {

// The command stands on a line of its own, so wrapping never breaks it at a hyphen.
const char* const waylandWhy = "Wayland doesn't let programs hold shortcuts. Bind one in your desktop's settings to:\n"
                               "tindlewick-sweep --show-pie";

} // namespace

// An unset variable reads as an empty string and counts as not Wayland.
bool ShortcutTexts::waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QString ShortcutTexts::settingsLine(bool wayland) {
    if (!wayland) return QStringLiteral("Shortcut unavailable, pick another");
    return QStringLiteral("Shortcut unavailable: ") + QString::fromUtf8(waylandWhy);
}

// The combo is named only outside Wayland. The offer card's line carries the "Shortcut
// unavailable" prefix; the separate card gets the bare reason.
QString ShortcutTexts::homeLine(const HotKeyCombo& combo, bool wayland, bool inOffer) {
    const QString why = wayland ? QString::fromUtf8(waylandWhy)
                                : QString::fromStdString(combo.display()) +
                                      QStringLiteral(" is taken. Pick another in Settings.");
    return inOffer ? QStringLiteral("Shortcut unavailable: ") + why : why;
}

/*
 * Asks QGuiApplication afresh on each call and keeps nothing, so a changed screen layout shows at
 * the next call.
 */
#include "QtScreenSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QPoint QtScreenSource::pointer() const {
    // The session type counts too, since a Wayland session can run the program through XWayland,
    // where the platform name is xcb.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
                         qEnvironmentVariable("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
    if (wayland) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // A 1920 x 1080 screen at (0, 0) gives (959, 539).
        return primary ? primary->geometry().center() : QPoint();
    }
    return QCursor::pos();
}

std::vector<ScreenInfo> QtScreenSource::screens() const {
    std::vector<ScreenInfo> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        out.push_back({screen->geometry(), screen->availableGeometry(), screen == primary});
    return out;
}

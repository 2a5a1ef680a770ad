#pragma once
#include <QObject>

#include <optional>

class QDBusMessage;

// Whether animations are reduced. By default it follows the desktop's "enable-animations" setting
// (org.gnome.desktop.interface) through the settings portal, live; without a portal motion is allowed.
// Tests and the gallery force a value. Use on the GUI thread.
class Motion : public QObject {
    Q_OBJECT
public:
    static bool reduced();
    // A fixed answer, or nothing to follow the desktop again. Emits changed() when the answer changes.
    static void setReducedOverride(std::optional<bool> value);
    // Where changed() is emitted; made on first use (with the portal watch when a session bus exists).
    static Motion* instance();

signals:
    void changed(bool reduced);

private slots:
    // SettingChanged(s group, s key, v value). Taken as a whole message: QtDBus refuses a slot with a
    // QDBusVariant parameter until its own types are registered, which may not have happened yet.
    void portalSettingChanged(const QDBusMessage& message);

private:
    Motion();
    void watchPortal();
    void setPortalValue(std::optional<bool> enableAnimations);
    bool current() const;

    std::optional<bool> override_;
    bool desktopReduced_ = false;
};

#pragma once
#include <QObject>

#include <optional>

class QDBusVariant;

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
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Motion();
    void watchPortal();
    void setPortalValue(std::optional<bool> enableAnimations);
    bool current() const;

    std::optional<bool> override_;
    bool desktopReduced_ = false;
};

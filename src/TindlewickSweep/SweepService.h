#pragma once
#include <QObject>

#include <functional>

// The helper's methods on the session bus: object "/com/tindlewick/sweep", interface "com.tindlewick.sweep".
// ShowPie opens the pie unless it is open or opening (a Wayland desktop binds its own shortcut to it; a
// flood of calls opens one panel); Quit ends the helper the orderly way.
class SweepService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tindlewick.sweep")
public:
    static constexpr const char* serviceName = "com.tindlewick.sweep";
    static constexpr const char* objectPath = "/com/tindlewick/sweep";
    static constexpr const char* interfaceName = "com.tindlewick.sweep";

    SweepService(std::function<void()> showPie, std::function<void()> quit, QObject* parent = nullptr);

public slots:
    Q_SCRIPTABLE void ShowPie();
    Q_SCRIPTABLE void Quit();

private:
    std::function<void()> showPie_;
    std::function<void()> quit_;
};

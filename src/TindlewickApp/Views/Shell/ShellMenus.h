#pragma once
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QMenuBar;
class QWidget;
struct ShellContext;

// The window's menus and their shortcuts. Items share their buttons' truth: the scan item is titled and
// enabled as the scan button, "Up One Folder" as the Up button, the tab items are checked by the mode.
class ShellMenus : public QObject {
    Q_OBJECT
public:
    // `window` is where Find looks for the search field.
    ShellMenus(ShellContext& context, QMenuBar* bar, QWidget* window);
    // Every item by a stable key ("scan", "emptyTrash", "openTrash", "settings", "quit", "find", "copyPath",
    // "showInFolder", "tab.Home" ... "tab.History", "calm", "up", "about").
    QAction* action(const std::string& key) const;
    const std::map<std::string, QAction*>& actions() const { return actions_; }

signals:
    void settingsRequested();
    void aboutRequested();
    // Quit: the window decides when (never while removal work runs out of sight).
    void quitRequested();

private:
    void refresh();
    void find();
    // The inspector's entry (the selection, else the folder shown) and its path.
    std::optional<std::string> inspectedPath() const;
    QAction* add(const std::string& key, QAction* action);

    ShellContext& context_;
    QWidget* window_;
    std::map<std::string, QAction*> actions_;
    QActionGroup* tabs_;
};

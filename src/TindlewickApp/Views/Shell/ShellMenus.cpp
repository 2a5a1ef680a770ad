/*
 * Builds the menu bar once and keeps its items in step with the model. A triggered item calls the
 * model, the desktop or a scan operation, or emits a signal for the window to act on. The way back
 * is the model's changed signal: for the fields listed in the constructor, refresh() reads the
 * state again and sets titles, checks and enabled flags. Both directions find items through the
 * actions_ map, so an item must be added under its key before refresh() first runs.
 */
#include "Shell/ShellMenus.h"

#include "Shell/BreadcrumbBar.h"
#include "Common/DesktopActions.h"
#include "Explorer/SearchBar.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"

#include "Model/AppModel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

using Field = AppState::Field;

ShellMenus::ShellMenus(ShellContext& context, QMenuBar* bar, QWidget* window)
    : QObject(bar), context_(context), window_(window) {
    // The lambdas below that capture this reference refer to the model itself, not to the local
    // name, so they stay valid after the constructor returns as long as the model lives.
    AppModel& model = context_.model;
    QMenu* file = bar->addMenu("&File");
    // The title starts empty because refresh() sets it at the end of the constructor.
    add("scan", file->addAction(QString(), QKeySequence(Qt::CTRL | Qt::Key_R), this, [this] {
        // The state is asked again at the moment of the trigger, besides the item being disabled
        // during a scan.
        if (!context_.model.state().scanning) ShellOperations::run(context_.operations.startScan);
    }));
    file->addSeparator();
    // This only raises the confirmation flag in the model; the item itself deletes nothing.
    add("emptyTrash", file->addAction("Empty Trash...", this, [&model] { model.setConfirmPurge(true); }));
    add("openTrash",
        file->addAction(ShellLogic::words("Open Trash in Finder"), this, [this] { context_.desktop.openTrash(); }));
    file->addSeparator();
    add("settings", file->addAction("Settings...", QKeySequence(Qt::CTRL | Qt::Key_Comma), this,
                                    [this] { emit settingsRequested(); }));
    // The role lets Qt move the item into the application menu on macOS.
    actions_["settings"]->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    add("quit", file->addAction("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { emit quitRequested(); }));
    actions_["quit"]->setMenuRole(QAction::QuitRole);

    QMenu* edit = bar->addMenu("&Edit");
    add("find", edit->addAction("Find", QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { find(); }));
    edit->addSeparator();
    add("copyPath", edit->addAction("Copy Path", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this, [this] {
        if (const auto path = inspectedPath())
            context_.desktop.copyText(QString::fromUtf8(path->data(), qsizetype(path->size())));
    }));
    add("showInFolder", edit->addAction(ShellLogic::words("Show in Finder"), this, [this] {
        if (const auto path = inspectedPath()) context_.desktop.reveal(*path);
    }));

    QMenu* view = bar->addMenu("&View");
    tabs_ = new QActionGroup(this);
    tabs_->setExclusive(true);
    // Shortcuts follow the position in allSideModes: index 0 gets Ctrl+1, index 1 Ctrl+2.
    // Reordering the modes moves their shortcuts, and the digit keys run out after nine.
    for (size_t i = 0; i < allSideModes.size(); ++i) {
        const SideMode mode = allSideModes[i];
        const QString title = QString::fromStdString(rawValue(mode));
        QAction* tab = view->addAction(title, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))), this,
                                       [&model, mode] { model.setMode(mode); });
        tab->setCheckable(true);
        tabs_->addAction(tab);
        add("tab." + rawValue(mode), tab);
    }
    view->addSeparator();
    // The handler flips the model's value, not the item's own check mark; refresh() then sets the
    // mark from the model. Setting it there emits no triggered signal, so the two don't loop.
    add("calm", view->addAction("Calm Look", this, [&model] { model.setCalm(!model.state().calm); }));
    actions_["calm"]->setCheckable(true);

    QMenu* go = bar->addMenu("&Go");
    add("up", go->addAction("Up One Folder", QKeySequence(Qt::ALT | Qt::Key_Up), this,
                            [this] {
                                // Not from inside a sheet: what it holds goes nowhere behind it.
                                for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                                    if (qobject_cast<QDialog*>(w)) return;
                                BreadcrumbBar::goUp(context_.model);
                            }));
    // Backspace too, as file managers do; a text field keeps its own Backspace.
    actions_["up"]->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});

    QMenu* help = bar->addMenu("&Help");
    add("about", help->addAction("About Tindlewick", this, [this] { emit aboutRequested(); }));
    actions_["about"]->setMenuRole(QAction::AboutRole);

    // These are the fields refresh() depends on; if it comes to read another one, that field
    // belongs in this list too, or the menus go stale.
    connect(&model, &AppModel::changed, this, [this](Field f) {
        switch (f) {
        case Field::index: case Field::needsRescan: case Field::scanning: case Field::mode: case Field::calm:
        case Field::current: case Field::selected: refresh(); break;
        default: break;
        }
    });
    refresh();
}

// The map only refers to the action, which its menu owns. A key used twice would keep the later
// action.
QAction* ShellMenus::add(const std::string& key, QAction* action) {
    actions_[key] = action;
    return action;
}

// Looks up with find, so an unknown key gives null and adds nothing to the map.
QAction* ShellMenus::action(const std::string& key) const {
    const auto it = actions_.find(key);
    return it == actions_.end() ? nullptr : it->second;
}

// The lookups here use operator[], which inserts a null pointer for a missing key, so a renamed
// key must change here as well.
void ShellMenus::refresh() {
    const auto& s = context_.model.state();
    const auto scan = ShellLogic::scanButtonLook(s.index != nullptr, s.needsRescan, s.scanning);
    actions_["scan"]->setText(scan.title);
    actions_["scan"]->setEnabled(scan.enabled);
    // The group is exclusive, so checking this tab unchecks the previous one.
    actions_["tab." + rawValue(s.mode)]->setChecked(true);
    actions_["calm"]->setChecked(s.calm);
    actions_["up"]->setEnabled(BreadcrumbBar::canGoUp(context_.model));
    const bool inspected = inspectedPath().has_value();
    actions_["copyPath"]->setEnabled(inspected);
    actions_["showInFolder"]->setEnabled(inspected);
}

// Gives nothing without an index, without an entry, or when the index has an empty path for it.
// The same answer enables the two path items and is asked again when they are triggered.
std::optional<std::string> ShellMenus::inspectedPath() const {
    const auto& s = context_.model.state();
    if (!s.index) return std::nullopt;
    const auto& entry = s.selected ? s.selected : s.current;
    if (!entry) return std::nullopt;
    std::string path = s.index->path(entry->id);
    if (path.empty()) return std::nullopt;
    return path;
}

// The mode is set before the search, since in another mode there may be no search bar to find yet.
void ShellMenus::find() {
    context_.model.setMode(SideMode::browse);
    // The Explore screen is made as the mode changes; a Body being replaced may still hold an older one.
    for (SearchBar* bar : window_->findChildren<SearchBar*>()) {
        // Visibility is judged relative to the window, so a hidden bar is passed over even while
        // it is still a child.
        if (!bar->isVisibleTo(window_)) continue;
        bar->field()->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it.
        bar->field()->selectAll();
        return;
    }
}

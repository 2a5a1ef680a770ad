#pragma once
#include "index/EntryInfo.h"

#include <QWidget>

#include <optional>
#include <string>

class AppModel;
class DesktopActions;
class QGridLayout;
class QVBoxLayout;

// The lower part of the side pane: the selected entry, or the folder shown when nothing is selected, with
// its name and size on a band of its classification's tint, its path, the classification explained, the
// facts from the index and buttons to show it in its folder, copy its path, open it and clean it up.
// It is rebuilt when the model changes what it shows (the classification is asked then, never while
// painting). Every name, path and rule text is plain text.
class Inspector : public QWidget {
    Q_OBJECT
public:
    Inspector(AppModel& model, DesktopActions& desktop, QWidget* parent = nullptr);

    // What the inspector shows now: the selection, else the current folder.
    std::optional<EntryInfo> entry() const;
    // The entry's path: from the index, or its bare name without one.
    std::string pathOf(const EntryInfo& entry) const;
    static QString typeText(const EntryInfo& entry);

signals:
    // "Clean up…" was pressed for this entry; the window starts the cleanup session.
    void cleanupRequested(const EntryInfo& entry);

private:
    void rebuild();
    // One row of the facts grid: the label right-aligned, the value selectable.
    void row(QGridLayout* grid, const QString& label, const QString& value);

    AppModel& model_;
    DesktopActions& desktop_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

#pragma once
#include "index/EntryInfo.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the inspector says about one entry, as texts: its title, its type and the rows of its facts grid,
// and which of its buttons it offers.
class InspectorFacts {
public:
    using Row = std::pair<QString, QString>;

    // The entry's name, "Computer" for the root "/".
    static QString title(const EntryInfo& entry);
    // "Package", "File", "Folder", "Symlink" or "Other", then ", " and the category's label unless the
    // category is folder.
    static QString typeText(const EntryInfo& entry);
    // The facts grid, in order, each row under its condition. `path` is the entry's path as shown (a bare
    // name without an index); `current` and `currentPath` the folder the explorer shows, when there is one.
    // "Share of folder" appears only for an entry inside that folder.
    static std::vector<Row> rows(const EntryInfo& entry, const std::string& path, const std::optional<EntryInfo>& current,
                                 const std::string& currentPath, const QLocale& locale = QLocale());

    // "Open": a folder that is not the one shown.
    static bool offersOpen(const EntryInfo& entry, const std::optional<EntryInfo>& current);
    // "Clean up…": anything but the root.
    static bool offersCleanup(const EntryInfo& entry);
    // "Show in Folder" and "Copy path" need a full path (without an index the path is a bare name).
    static bool pathActionsEnabled(const std::string& path);
};

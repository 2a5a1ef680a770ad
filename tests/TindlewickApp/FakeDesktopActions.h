/*
 * Keeps calls in public members for tests to read: revealing one path twice leaves two entries in
 * order, while trash openings are only counted.
 */
#pragma once
#include "Common/DesktopActions.h"

#include <QStringList>

#include <string>
#include <vector>

// Desktop actions that only record what they were asked.
class FakeDesktopActions : public DesktopActions {
public:
    void reveal(const std::string& path) override { revealed.push_back(path); }
    void openTrash() override { ++trashOpened; }
    void copyText(const QString& text) override { copied << text; }

    std::vector<std::string> revealed;
    int trashOpened = 0;
    QStringList copied;
};

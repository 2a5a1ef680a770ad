#pragma once
#include <string>

// Where a screen test writes the PNG of what it shows, for a person to look at: build/screenshots/<name>.
// Creates the folder.
std::string screenshotPath(const std::string& fileName);

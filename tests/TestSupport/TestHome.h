#pragma once
#include <string>

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a private temporary folder (and
// TINDLEWICK_TEST_ROOT at its parent, where TempDir makes its folders), so no test touches the real user's
// files. Returns the temporary root; removeTestHome deletes it.
std::string makeTestHome();
void removeTestHome(const std::string& root);

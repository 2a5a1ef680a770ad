#include "platform/AppPrograms.h"

#include <map>

std::vector<std::string> AppPrograms::of(const std::string& application) {
    static const std::map<std::string, std::vector<std::string>> table{
        // The .deb, .rpm and Snap builds run "code"; the Flatpak's id is its own.
        {"Visual Studio Code", {"code", "com.visualstudio.code"}},
        // No Linux builds.
        {"Xcode", {}},
        {"Notion", {}},
        {"Claude", {}},
    };
    if (const auto known = table.find(application); known != table.end()) return known->second;
    if (application.empty()) return {};
    return {application};
}

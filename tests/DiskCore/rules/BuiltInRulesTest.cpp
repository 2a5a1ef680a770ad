// The built-in rules on a Linux system: every rule that can match a path here speaks Linux.
#include "rules/BuiltInRules.h"
#include "rules/Classifier.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace BuiltInRulesTest {

// Words that name macOS things a Linux system does not have.
const std::regex& macWords() {
    static const std::regex words(R"(macOS|\bMac\b|Finder|Homebrew|Spotlight|Time Machine|iCloud)");
    return words;
}

// Every text of a rule a screen can show: its name, reason, side effect, group and command.
std::vector<std::string> textsOf(const Rule& rule) {
    std::vector<std::string> texts{rule.name, rule.description};
    if (rule.sideEffect) texts.push_back(*rule.sideEffect);
    if (rule.group) texts.push_back(*rule.group);
    if (rule.cleanup.isCommand()) {
        texts.push_back(rule.cleanup.summary);
        for (const auto& arg : rule.cleanup.argv) texts.push_back(arg);
    }
    return texts;
}

// The same words and those of Apple's own programs and devices.
const std::regex& appleWords() {
    static const std::regex words(
        R"(macOS|\bMac\b|Finder|Homebrew|Spotlight|Time Machine|iCloud|Xcode|\biOS\b|iPhone|iPad|Safari|Keychain|)"
        R"(Docker Desktop)");
    return words;
}

bool namesMacThings(const Rule& rule, const std::regex& words = macWords()) {
    for (const auto& text : textsOf(rule))
        if (std::regex_search(text, words)) return true;
    static const std::vector<std::string> macCommands = {"brew", "tmutil", "xcrun"};
    return rule.cleanup.isCommand() && !rule.cleanup.argv.empty() &&
           std::find(macCommands.begin(), macCommands.end(), rule.cleanup.argv.front()) != macCommands.end();
}

// The real user's home, not the test's.
std::string realHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// The folder itself and every name in it, when it exists.
std::vector<std::string> folderAndChildren(const std::string& folder) {
    std::vector<std::string> out;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return out;
    out.push_back(folder);
    if (!S_ISDIR(st.st_mode)) return out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") out.push_back((folder == "/" ? "" : folder) + "/" + name);
        }
        ::closedir(dir);
    }
    return out;
}

// Walks the real folders of this machine and its real user: no verdict names a macOS thing. Homebrew's
// own cache folder on Linux (~/.cache/Homebrew) is the one place where naming Homebrew is right.
TEST(BuiltInRulesOnLinux, NoVerdictOnThisMachineNamesMacThings) {
    const std::string home = realHome();
    auto classifier = Classifier::standard(home, {});
    const std::vector<std::string> roots = {
        "/", "/usr", "/usr/local", "/usr/bin", "/opt", "/etc", "/var", "/var/lib", "/snap", "/boot",
        home + "/.cache", home + "/.local", home + "/.local/share", home + "/.config", home + "/snap",
        home + "/.var/app", home + "/.local/share/Trash", home + "/.local/share/Trash/files",
    };
    size_t looked = 0;
    for (const auto& root : roots)
        for (const auto& path : folderAndChildren(root)) {
            ++looked;
            const Classification c = classifier->classify(path);
            EXPECT_FALSE(std::regex_search(c.reason, macWords())) << path << ": " << c.reason;
            if (c.rule && c.rule->id != "homebrew-cache-linux") {
                EXPECT_FALSE(namesMacThings(*c.rule)) << path << ": " << c.rule->id;
            }
        }
    EXPECT_GT(looked, 10u);

    // The paths the report was about, whether or not this machine has them.
    for (const std::string path : {"/usr", "/usr/bin/node", "/usr/local", "/usr/local/bin/tool", "/opt/app", "/bin",
                                   "/sbin/init", "/etc/fstab", "/lib", "/boot/grub"}) {
        const Classification c = classifier->classify(path);
        ASSERT_TRUE(c.rule) << path;
        EXPECT_EQ(c.tier, SafetyTier::protected_) << path;
        EXPECT_FALSE(namesMacThings(*c.rule)) << path << ": " << c.rule->id << ": " << c.reason;
    }
    EXPECT_EQ(classifier->classify("/usr/bin/node").reason,
              "Operating system files. Removing them can stop the computer from booting.");
}

// A rule that speaks of macOS things can match nothing but macOS locations: only paths below folders a
// Linux system does not have, never a bare name a Linux folder could carry.
TEST(BuiltInRulesOnLinux, RulesThatNameMacThingsMatchOnlyMacLocations) {
    const std::vector<std::string> macLocations = {"~/Library/", "/Library/", "/System", "/Applications/",
                                                   "/private/", "/.MobileBackups", "~/.Trash", "/cores"};
    for (const Rule& rule : BuiltInRules::rules()) {
        if (!namesMacThings(rule, appleWords()) || rule.id == "homebrew-cache-linux") continue;
        EXPECT_TRUE(rule.names.empty()) << rule.id;
        for (const auto& path : rule.paths) {
            const bool mac = std::any_of(macLocations.begin(), macLocations.end(),
                                         [&](const std::string& prefix) { return path.starts_with(prefix); });
            EXPECT_TRUE(mac) << rule.id << ": " << path;
        }
    }
    // And the rules of Linux folders say nothing of the Mac.
    for (const std::string id : {"protect-system", "protect-installed-software"}) {
        const auto it = std::find_if(BuiltInRules::rules().begin(), BuiltInRules::rules().end(),
                                     [&](const Rule& r) { return r.id == id; });
        ASSERT_NE(it, BuiltInRules::rules().end());
        EXPECT_FALSE(namesMacThings(*it)) << id;
    }
}

}  // namespace BuiltInRulesTest

#pragma once
#include <optional>
#include <string>
#include <string_view>

// Where the programs keep their files, per user. All paths are absolute and without a trailing "/".
class UserFolders {
public:
    // $HOME, or the password database's home when HOME is unset or empty.
    static std::string home();
    // home() with every link resolved (a symlinked home like /home -> /var/home compares correctly);
    // home() itself when it cannot be resolved.
    static std::string canonicalHome();
    // What is wrong with the home folder for a program to start: nothing when home() is an existing folder,
    // else a sentence naming it ("Your home folder /x doesn't exist."). A program reports it and ends
    // rather than make the home and its own folders in it.
    static std::optional<std::string> homeProblem();
    // Whether `home` is a home folder there is anything to clean in: a plain absolute path other than "/".
    // A home of "/" (root in many containers, some service accounts) would make every path the user's.
    static bool isCleanableHome(std::string_view home);
    // The one test of "inside the home" for everything that offers, counts or removes: `path` lies strictly
    // below `home` (compared by whole components), and `home` is a cleanable home. Nothing is inside "/".
    static bool isInsideHome(std::string_view path, std::string_view home);
    // $XDG_DATA_HOME when absolute, else ~/.local/share.
    static std::string dataHome();
    // $XDG_CONFIG_HOME when absolute, else ~/.config.
    static std::string configHome();
    // The data folder: dataHome()/Tindlewick (scan.sqlite, rules.json, audit.jsonl, sweep.json).
    static std::string dataFolder();
    // The former product's data folder, read as a fallback: dataHome()/Quillfen.
    static std::string legacyDataFolder();
    // dataFolder()/name, or legacyDataFolder()/name when only the legacy file exists.
    static std::string dataFile(const std::string& name);
    // Creates the data folder (mode 0700) with missing parents; false when it cannot be made.
    static bool ensureDataFolder();
    // Creates `path` with every missing parent folder: the last one with `mode`, the parents with 0777 (both
    // less the umask). An existing folder is fine. 0 on success, else the error number (ENOTDIR when
    // something that is not a folder is in the way).
    static int makeFolders(const std::string& path, unsigned mode = 0777);
};

#pragma once
#include <string>

// Where the programs keep their files, per user. All paths are absolute and without a trailing "/".
class UserFolders {
public:
    // $HOME, or the password database's home when HOME is unset or empty.
    static std::string home();
    // home() with every link resolved (a symlinked home like /home -> /var/home compares correctly);
    // home() itself when it cannot be resolved.
    static std::string canonicalHome();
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

#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

// The desktop's list of recently used files (the freedesktop "recently-used.xbel" bookmark file that
// file choosers and applications keep): when each file was last opened or changed through them.
class RecentlyUsedList {
public:
    // The file nests bookmarks two deep and their details a few more.
    static constexpr int deepestNesting = 64;

    // $XDG_DATA_HOME/recently-used.xbel (or ~/.local/share/recently-used.xbel).
    static std::string standardPath();
    // Reads the file once, only as a regular file of at most SafeFile::documentLimit bytes. A missing or
    // unreadable file, or anything else in its place (a link, a FIFO, a device), gives an empty list at once;
    // a damaged one keeps the bookmarks read before the damage. Elements nested deeper than
    // `deepestNesting` count as damage.
    static RecentlyUsedList load(const std::string& file);
    // The same from the file's content.
    static RecentlyUsedList parse(const std::string& xml);

    // Seconds since 1970 of the newest of the "visited" and "modified" dates recorded for the file at
    // `path` (an absolute path, bytes as on disk); nothing when the list does not know the file.
    std::optional<double> lastUsed(const std::string& path) const;
    size_t size() const { return dates_.size(); }

    // An xbel date ("2024-05-01T10:00:00Z", fractions of a second and a "+hh:mm" offset allowed).
    static std::optional<double> parseDate(const std::string& text);
    // The local path of a "file:" URL with its %-escapes decoded to raw bytes; nothing for any other URL.
    static std::optional<std::string> localPath(const std::string& url);

private:
    std::unordered_map<std::string, double> dates_;
};

#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys of a desktop entry file's "[Desktop Entry]" group, and the Exec line in the file's quoting.
//
// Values are read with the string escapes undone (\s \n \t \r \\). An Exec value is a list of arguments
// separated by spaces; an argument in double quotes has `"`, `` ` ``, `$` and `\` escaped with a backslash;
// "%%" stands for a literal "%". In the file the string escapes apply on top of that quoting, so a
// literal backslash inside a quoted argument is written as four backslashes.
class DesktopEntry {
public:
    // Reads a file; nothing when it cannot be read.
    static std::optional<DesktopEntry> read(const std::string& path);
    // Reads the text of a file. Lines outside the "[Desktop Entry]" group, comments and lines without
    // "=" are skipped; a repeated key keeps its first value.
    static DesktopEntry parse(std::string_view text);

    // The value of `key` with the string escapes undone, or nothing.
    std::optional<std::string> value(const std::string& key) const;
    // True when "Hidden" is "true": the entry counts as deleted.
    bool hidden() const;
    // The arguments of the Exec key, or nothing without one or when its quoting is broken.
    std::optional<std::vector<std::string>> execArguments() const;

    // The Exec value as it is written into the file: every argument quoted and escaped, "%" doubled, then
    // the string escapes; `fieldCodes` (such as "%u") follow after a space, unchanged. Nothing when an
    // argument holds a control character (a line break, a tab) or is not UTF-8 text.
    static std::optional<std::string> execLine(const std::vector<std::string>& arguments,
                                               std::string_view fieldCodes = {});
    // Splits an Exec value whose string escapes are already undone into its arguments; field codes other
    // than "%%" stay as written. Nothing for an unterminated quote or a bad escape inside quotes.
    static std::optional<std::vector<std::string>> splitExec(std::string_view exec);

private:
    std::map<std::string, std::string, std::less<>> raw_;
};

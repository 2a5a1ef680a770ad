/*
 * Reads desktop entry files and converts between an argument list and an Exec value. Two layers of
 * escaping are kept apart: parse() stores values raw, value() undoes the string escapes, and
 * splitExec() then undoes the quoting. execLine() applies the same layers in the opposite order,
 * so its result can be read back through that path.
 */
#include "Model/DesktopEntry.h"

#include "util/Utf8Text.h"

#include <fstream>
#include <sstream>

namespace {

// The carriage return is cut at the end only, which lets files with CRLF line ends parse the same.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string unescapeString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (raw[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += raw[i]; break; // not a string escape: kept for the Exec quoting
        }
    }
    return out;
}

// The bytes are taken as unsigned, since a signed char would make every UTF-8 byte from 0x80 up
// negative and so count as a control character.
bool hasControlCharacter(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // An empty file still counts as read and gives an entry without keys.
    return parse(text.str());
}

DesktopEntry DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // A last line without a line break leaves `text` empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, eq));
        if (key.empty()) continue;
        // Only the first "=" splits the line, so `Exec=app --x=1` keeps `app --x=1` as its value.
        entry.raw_.emplace(std::string(key), std::string(trimmed(line.substr(eq + 1))));
    }
    return entry;
}

std::optional<std::string> DesktopEntry::value(const std::string& key) const {
    const auto it = raw_.find(key);
    if (it == raw_.end()) return std::nullopt;
    return unescapeString(it->second);
}

// The match is exact: a missing key or "True" counts as not hidden.
bool DesktopEntry::hidden() const { return value("Hidden") == "true"; }

std::optional<std::vector<std::string>> DesktopEntry::execArguments() const {
    const auto exec = value("Exec");
    if (!exec) return std::nullopt;
    return splitExec(*exec);
}

std::optional<std::string> DesktopEntry::execLine(const std::vector<std::string>& arguments,
                                                  std::string_view fieldCodes) {
    std::string quoted;
    for (const auto& argument : arguments) {
        if (hasControlCharacter(argument) || !Utf8Text::isValid(argument)) return std::nullopt;
        // Each argument adds at least its two quotes, so `quoted` is empty only before the first
        // one, even when that argument is empty.
        if (!quoted.empty()) quoted += ' ';
        quoted += '"';
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            if (c == '%') quoted += '%';
            quoted += c;
        }
        quoted += '"';
    }
    std::string line;
    line.reserve(quoted.size() + fieldCodes.size() + 1);
    // This second pass doubles the backslashes the quoting added: `$` became `\$` above and is now
    // `\\$`, and a literal backslash ends up as four.
    for (char c : quoted) {
        if (c == '\\') line += '\\';
        line += c;
    }
    if (!fieldCodes.empty()) {
        if (!line.empty()) line += ' ';
        line += fieldCodes;
    }
    return line;
}

std::optional<std::vector<std::string>> DesktopEntry::splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty quoted argument, which must be kept, from the gap between two spaces, which
    // adds nothing.
    bool inArgument = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ') {
            if (inArgument) arguments.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next
            // argument.
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current += '%';
            ++i;
        } else if (c == '"') {
            // Quoted text joins the current argument instead of starting a new one: `a"b c"d`
            // gives the single argument `ab cd`.
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt; // unterminated
                const char q = exec[i];
                if (q == '"') break;
                if (q == '\\') {
                    if (i + 1 >= exec.size()) return std::nullopt;
                    const char next = exec[++i];
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    current += next;
                } else if (q == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                    current += '%';
                    ++i;
                } else {
                    current += q;
                }
            }
        } else {
            // Outside quotes a backslash is an ordinary character, and a code such as `%u` passes
            // through unchanged.
            current += c;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

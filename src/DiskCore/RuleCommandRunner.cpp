/*
 * Runs a command given as an argument list and reports the outcome as an exit code with text. The
 * program is first resolved to an executable path, then handed to ProcessRunner, and its output is
 * made valid UTF-8 before it is returned. Failures before the start use the shell's codes: 127
 * when a name is not found, 126 when the program cannot be run.
 */
#include "RuleCommandRunner.h"

#include "ProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t len = 0;
        // The smallest code point that needs this length, used to reject overlong forms: C0 80
        // decodes to 0, below 0x80, so each of its two bytes becomes a U+FFFD.
        uint32_t min = 0;
        if (c < 0x80) len = 1;
        else if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails the second test before its bytes are read.
        bool ok = len > 0 && i + len <= n;
        uint32_t cp = len == 1 ? c : (len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Skipping one byte, not the expected length, keeps a good character after a broken
            // one: E2 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

} // namespace

const std::vector<std::string>& RuleCommandRunner::searchFolders() {
    static const std::vector<std::string> folders{"/usr/local/bin", "/usr/bin",  "/bin",
                                                  "/usr/sbin",      "/sbin",     "/snap/bin",
                                                  "/home/linuxbrew/.linuxbrew/bin"};
    return folders;
}

CommandResult RuleCommandRunner::run(const std::vector<std::string>& argv) { return run(argv, searchFolders()); }

CommandResult RuleCommandRunner::run(const std::vector<std::string>& argv, const std::vector<std::string>& folders) {
    if (argv.empty()) return {1, "empty command"};
    const std::string& program = argv[0];
    std::string executable;
    if (!program.empty() && program[0] == '/') {
        struct stat st;
        if (::stat(program.c_str(), &st) != 0) return {126, program + ": " + std::strerror(errno)};
        // Directories usually carry the execute bit too, so access() alone would let one through.
        if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
            return {126, program + ": not an executable file"};
        executable = program;
    } else {
        auto found = ProcessRunner::find(program, folders);
        // Only a bare name is searched for; a relative path such as "bin/tool" ends here even if
        // the search finds a match.
        if (!found || program.find('/') != std::string::npos) return {127, program + " not found"};
        executable = *found;
    }
    std::vector<std::string> args = argv;
    args[0] = executable;
    ProcessResult r = ProcessRunner::run(args, std::nullopt, true);
    if (!r.started) return {126, program + ": " + r.error};
    std::string output = validUtf8(r.output);
    if (r.signaled) {
        // Puts the signal note on a line of its own when the output stopped mid-line.
        if (!output.empty() && output.back() != '\n') output += '\n';
        const char* name = ::strsignal(r.signal);
        output += "terminated by signal " + std::to_string(r.signal) + (name ? std::string(" (") + name + ")" : "");
        // The shell's convention: signal 9 is reported as 137.
        return {128 + r.signal, output};
    }
    return {r.exitStatus, output};
}

/*
 * Turns an argument list into a finished process and folds each way that can go into one status
 * and text. The forms without a folder list pass in the fixed one; the others split on a leading
 * slash, checking an absolute path with stat and access and giving a bare name to
 * ProcessRunner::find. run() then replaces the first argument with the resolved path.
 */
#include "cleanup/RuleCommandRunner.h"

#include "platform/ProcessRunner.h"
#include "util/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const std::vector<std::string>& RuleCommandRunner::searchFolders() {
    static const std::vector<std::string> folders{"/usr/local/bin", "/usr/bin",  "/bin",
                                                  "/usr/sbin",      "/sbin",     "/snap/bin",
                                                  "/home/linuxbrew/.linuxbrew/bin"};
    return folders;
}

bool RuleCommandRunner::isInstalled(const std::string& program) { return isInstalled(program, searchFolders()); }

bool RuleCommandRunner::isInstalled(const std::string& program, const std::vector<std::string>& folders) {
    if (program.empty()) return false;
    if (program[0] == '/') {
        struct stat st;
        // The regular-file test is needed beside X_OK, because a folder with search permission
        // passes access() too. stat follows links, so a link to a program counts.
        return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
    }
    return program.find('/') == std::string::npos && ProcessRunner::find(program, folders).has_value();
}

CommandResult RuleCommandRunner::run(const std::vector<std::string>& argv) { return run(argv, searchFolders()); }

CommandResult RuleCommandRunner::run(const std::vector<std::string>& argv, const std::vector<std::string>& folders) {
    if (argv.empty()) return {1, "empty command"};
    const std::string& program = argv[0];
    std::string executable;
    if (!program.empty() && program[0] == '/') {
        struct stat st;
        // An absolute path that stat cannot reach answers 126 with the system's reason, even when
        // it is missing; 127 comes only from the name lookup below.
        if (::stat(program.c_str(), &st) != 0) return {126, program + ": " + std::strerror(errno)};
        if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
            return {126, program + ": not an executable file"};
        executable = program;
    } else {
        auto found = ProcessRunner::find(program, folders);
        // A relative path such as "bin/tool" is refused here whatever the lookup returned.
        if (!found || program.find('/') != std::string::npos) return {127, program + " not found"};
        executable = *found;
    }
    std::vector<std::string> args = argv;
    args[0] = executable;
    ProcessResult r = ProcessRunner::run(args, std::nullopt, true);
    if (!r.started) return {126, program + ": " + r.error};
    std::string output = Utf8Text::repaired(r.output);
    if (r.signaled) {
        if (!output.empty() && output.back() != '\n') output += '\n';
        const char* name = ::strsignal(r.signal);
        output += "terminated by signal " + std::to_string(r.signal) + (name ? std::string(" (") + name + ")" : "");
        // Signal 9, for example, gives status 137.
        return {128 + r.signal, output};
    }
    return {r.exitStatus, output};
}

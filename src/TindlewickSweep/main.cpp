// `tindlewick-sweep`: the helper's command. It links Qt's core and D-Bus modules only, so that
// `--show-pie` with a helper running costs one bus call and no desktop set-up; everything else (and
// `--show-pie` when no helper answers) goes on in the helper program, which this process becomes: the one
// beside it (a build folder), else the installed one (TINDLEWICK_HELPER_FROM_BIN, relative to this
// program's folder).
#include "ShowPieRequest.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tindlewick-sweep %s\n", TINDLEWICK_VERSION);
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--show-pie") == 0) {
            if (std::optional<int> status = ShowPieRequest::send(argc, argv)) return *status;
            break;
        }
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "tindlewick-sweep: cannot find the helper: %s\n", std::strerror(errno));
        return 1;
    }
    std::string folder(self, size_t(n));
    folder.resize(folder.rfind('/') + 1);
    std::string helper = folder + "tindlewick-sweep-gui";
    if (::access(helper.c_str(), X_OK) != 0) helper = folder + TINDLEWICK_HELPER_FROM_BIN "/tindlewick-sweep-gui";
    ::execv(helper.c_str(), argv);
    std::fprintf(stderr, "tindlewick-sweep: cannot start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 1;
}

// The main program: everything happens in TindlewickApp.
#include "Shell/TindlewickApp.h"
#include "platform/HeapSettings.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    HeapSettings::applyAtStart();
    // Answered before the application starts, and only as the sole argument; beside others it is
    // passed on to run().
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tindlewick %s\n", TINDLEWICK_VERSION);
        return 0;
    }
    return TindlewickApp::run(argc, argv);
}

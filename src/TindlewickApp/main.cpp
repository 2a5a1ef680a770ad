// The main program: everything happens in TindlewickApp.
#include "Shell/TindlewickApp.h"

int main(int argc, char** argv) { return TindlewickApp::run(argc, argv); }

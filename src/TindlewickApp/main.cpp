// The main program: everything happens in TindlewickApp.
#include "Views/TindlewickApp.h"

int main(int argc, char** argv) { return TindlewickApp::run(argc, argv); }

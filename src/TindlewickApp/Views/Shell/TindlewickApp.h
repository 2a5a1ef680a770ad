#pragma once

// The main program from start to end: one instance per session (a later start hands its URL over and
// ends), the preferences suites, the helper, the desktop entry for the program's URL schemes, the model
// and its two windows, then the event loop. The process ends without waiting for background work other
// than removals.
class TindlewickApp {
public:
    TindlewickApp() = delete;
    // Returns the exit status; on a normal end it does not return but ends the process itself.
    static int run(int argc, char** argv);
};

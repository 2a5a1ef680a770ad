#pragma once
#include "SweepDelegate.h"

// The helper program: one instance per login (the bus name "com.tindlewick.sweep"), no windows but its
// panel, ended by Quit over the bus, SIGTERM, SIGINT or Quick Sweep being switched off, always through the
// delegate's one way out.
//
// `tindlewick-sweep --show-pie` asks the running helper to show its panel (ShowPieRequest, from the
// command's own small program); with none running that program becomes this one, which starts as the
// helper and opens the panel, or, when a helper won the bus name meanwhile, asks that one.
class SweepProgram {
public:
    // The program's whole run; the exit status.
    static int run(int argc, char** argv);
    // What the delegate uses of the desktop: the X11 shortcut and click monitor, the pie panel, the
    // screens. Needs the QApplication.
    static SweepDelegate::Services desktopServices();
};

#pragma once
#include <QFont>

// The kit's four faces at a pixel size: display is League Spartan Black; heavy, body and light are Lato
// Heavy, Semibold and Medium. DejaVu Sans stands in when a family is missing. Fonts are cached per size.
class Typeface {
public:
    static QFont display(double size);
    static QFont heavy(double size);
    static QFont body(double size);
    static QFont light(double size);
    // Reads the system's font list and matches the four faces, the work the first text of a window would
    // otherwise do; safe on any thread, so a program may do it beside its own start.
    static void prepare();
};

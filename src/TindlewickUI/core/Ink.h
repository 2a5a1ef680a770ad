#pragma once
#include "core/Rgb.h"

#include <array>

// The named colours of the look. Every read asks Style::calm(), so flipping the look and repainting is all
// it takes to recolour a window; keep an InkRef rather than a resolved colour in anything that outlives a paint.
class Ink {
public:
    enum class Name { mint, orange, red, grey, black, canvas, pink, blue, lilac, cyan, hover, paper };
    static constexpr int count = 12;

    static Rgb mint() { return of(Name::mint); }
    static Rgb orange() { return of(Name::orange); }
    static Rgb red() { return of(Name::red); }
    static Rgb grey() { return of(Name::grey); }
    static Rgb black() { return of(Name::black); }
    static Rgb canvas() { return of(Name::canvas); }
    static Rgb pink() { return of(Name::pink); }
    static Rgb blue() { return of(Name::blue); }
    static Rgb lilac() { return of(Name::lilac); }
    static Rgb cyan() { return of(Name::cyan); }
    static Rgb hover() { return of(Name::hover); }
    static Rgb paper() { return of(Name::paper); }

    // The colour in the current look.
    static Rgb of(Name name);
    // The colour in the given look, whatever the current one is.
    static Rgb in(Name name, bool calm);

    // Every name, in declaration order.
    static const std::array<Name, count>& allNames();
};

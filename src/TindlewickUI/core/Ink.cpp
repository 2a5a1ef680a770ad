/*
 * Keeps a lively and a calm value for each named colour and picks one at every call, so no
 * resolved colour is stored here. of() asks for the current look and passes it to in().
 */
#include "core/Ink.h"

#include "core/Style.h"

namespace {

struct Pair {
    Rgb lively;
    Rgb calm;
};

// Indexed by Ink::Name.
constexpr std::array<Pair, Ink::count> kInks = {{
    {{92, 242, 160}, {155, 229, 190}},   // mint
    {{255, 154, 60}, {255, 203, 148}},   // orange
    {{255, 90, 90}, {247, 163, 163}},    // red
    {{228, 228, 228}, {227, 230, 238}},  // grey
    {{0, 0, 0}, {43, 47, 58}},           // black
    {{255, 216, 74}, {233, 238, 248}},   // canvas
    {{255, 111, 181}, {245, 169, 203}},  // pink
    {{110, 155, 255}, {169, 197, 255}},  // blue
    {{183, 156, 255}, {205, 190, 255}},  // lilac
    {{90, 219, 255}, {165, 227, 240}},   // cyan
    {{255, 243, 176}, {243, 246, 253}},  // hover
    {{255, 255, 255}, {255, 255, 255}},  // paper
}};

} // namespace

// The name's numeric value is the row in kInks, without a range check: a new name needs its row at
// the same position and a higher count.
Rgb Ink::in(Name name, bool calm) {
    const Pair& p = kInks[static_cast<size_t>(name)];
    return calm ? p.calm : p.lively;
}

Rgb Ink::of(Name name) { return in(name, Style::calm()); }

// Written out by hand, so a new name must be added here too; an entry left out would be filled
// with value 0, which is mint.
const std::array<Ink::Name, Ink::count>& Ink::allNames() {
    static const std::array<Name, count> names = {Name::mint,  Name::orange, Name::red,  Name::grey,
                                                  Name::black, Name::canvas, Name::pink, Name::blue,
                                                  Name::lilac, Name::cyan,   Name::hover, Name::paper};
    return names;
}

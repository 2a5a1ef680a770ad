#pragma once
#include <functional>
#include <string>

// One card of the home screen: a suggested next step and the button that takes it. Identified by `id`.
// The action reaches the model through a guarded pointer, so a card kept past the model does nothing.
struct Quest {
    std::string id;              // stable identity of the card
    std::string title;           // the card's heading
    std::string detail;          // one line under the heading
    std::string symbol;          // the name of the symbol the kit's painter draws
    std::string button;          // the button's label
    std::function<void()> action; // what the button does
};

#pragma once
#include <functional>

// Seconds on a monotonic clock, the time of the interface's animations. Tests put a clock of their own in
// its place and move it by hand, so an animation can be looked at at any moment without waiting for it.
class AnimationClock {
public:
    using Source = std::function<double()>;

    static double now();
    // A clock to use instead, or an empty one for the monotonic clock again. Use on the GUI thread.
    static void setSource(Source source);
};

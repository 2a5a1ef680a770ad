// `tindlewick-sweep-gui`: the helper itself, started through `tindlewick-sweep` (main.cpp).
#include "SweepProgram.h"
#include "platform/HeapSettings.h"

int main(int argc, char** argv) {
    HeapSettings::applyAtStart();
    return SweepProgram::run(argc, argv);
}

// `tindlewick-sweep-gui`: the helper itself, started through `tindlewick-sweep` (main.cpp).
#include "SweepProgram.h"

int main(int argc, char** argv) {
    return SweepProgram::run(argc, argv);
}

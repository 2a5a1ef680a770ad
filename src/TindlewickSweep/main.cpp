#include "SweepProgram.h"

int main(int argc, char** argv) {
    return SweepProgram::run(argc, argv);
}

#include "glowdab/glowdab.h"
#include "dos/program_main.h"

// Image: code, the two 1440-entry reals tables (17 KB) and the stack.
int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"glowdab", 48 * 1024, 0}, RunGlowdab); }

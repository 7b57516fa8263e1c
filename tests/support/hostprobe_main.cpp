/*
 * Starts RunHostProbe through ProgramMain under the name hostprobe.
 */
#include "dos/program_main.h"
#include "tests/support/hostprobe.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"hostprobe", 32 * 1024, 0}, RunHostProbe); }

/*
 * Starts ORBLET3 through the shared DOS program entry with RunOrblet3.
 */
#include "orblet/ball_vectors.h"
#include "dos/program_main.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"orblet3", 40 * 1024, 0}, RunOrblet3); }

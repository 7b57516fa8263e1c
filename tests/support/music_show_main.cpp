/*
 * Starts RunMusicShow through ProgramMain under the name musicshow, which the tests filter its
 * trace lines by.
 */
#include "dos/program_main.h"
#include "tests/support/music_show.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"musicshow", 32 * 1024, 0}, RunMusicShow); }

/*
 * Process entry point that runs RunTestcard as the program "testcard".
 */
#include "dos/program_main.h"
#include "tests/support/testcard.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"testcard", 32 * 1024, 0}, RunTestcard); }

/*
 * Starts the intro through dos::ProgramMain, whose return value becomes the exit status.
 */
#include "dos/program_main.h"
#include "standins/standins.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"intro", 40 * 1024, 0}, standins::RunIntro); }

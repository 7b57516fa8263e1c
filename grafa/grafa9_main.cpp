/*
 * Runs GRAFA9 through ProgramMain, declaring a 48 KB image.
 */
#include "grafa/grafa.h"
#include "dos/program_main.h"

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"grafa9", 48 * 1024, 0}, RunGrafa9); }

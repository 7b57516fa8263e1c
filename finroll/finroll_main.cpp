#include "finroll/finroll.h"
#include "dos/program_main.h"

// Image: code, the closing text and the stack.
int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"finroll", 24 * 1024, 0}, RunFinroll); }

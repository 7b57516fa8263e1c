// A program taking the process context meant for hosts: must not build.
#include "dos/process_context.h"

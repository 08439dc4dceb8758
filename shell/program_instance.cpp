// The storage of the program's instance handle.
#include "shell/program_instance.h"

HINSTANCE ProgramInstance;

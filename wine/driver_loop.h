// The driver's loop: the program's windows taken one by one as the script's
// steps come, each pressed, passed or answered, and written down as a block
// of the transcript with its screenshot; then the wait for the program and
// what it started to end. The transcript's form and the steps' meaning are
// given at the top of driver.cpp.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "wine/driver_script.h"
#include "wine/transcript.h"

// Follows `steps` on the windows of `program` (running, its hooks set) and
// of every program it starts, writing each window's block into `out` and its
// screenshot beside `transcriptPath`, then what the programs' ends were; false
// (after an "error:" line, every program stopped) at the first step that fails.
bool RunSteps(Transcript& out, const std::string& transcriptPath,
              const PROCESS_INFORMATION& program, const std::vector<Step>& steps);

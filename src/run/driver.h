// The driver: runs the whole sequence and alone turns its endings into what
// the operator sees — the normal end, a stop's screen, the failure report —
// and into the exit status.
#pragma once

#include <string>

#include "io/console.h"
#include "io/dos_path.h"
#include "io/file_system.h"

namespace listomat {

enum ExitStatus {
  kExitNormal = 0,
  kExitUsage = 2,  // also the no-configuration stop
  kExitOutputFailed = 74,  // the board's work was done, but its log was not all written
  kExitFailure = 255,
};

// Runs LISTOMAT with the given command tail (the words after the options,
// joined by spaces) and returns the exit status.
int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail);

}  // namespace listomat

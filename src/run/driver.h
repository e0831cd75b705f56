// The driver: runs the whole sequence and alone turns its endings into what
// the operator sees — the normal end, a stop's screen, the failure report —
// and into the exit status.
#pragma once

#include <string>

#include "board/exit_status.h"
#include "console/console.h"
#include "io/dos_path.h"
#include "io/file_system.h"

namespace listomat {

// How a run ended, for the last line of a log.
struct RunOutcome {
  std::string ending;  // "normal end", "backup-exists stop", "failure report", ...
  long areas = 0;      // in the area file
  long resorted = 0;
  long copied = 0;     // CD-ROM areas
  long skipped = 0;
};

// Runs LISTOMAT with the given command tail (the words after the options,
// joined by spaces) and returns the exit status; `outcome`, when given, is
// told how the run ended.
int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail, RunOutcome* outcome = nullptr);

}  // namespace listomat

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

// How many re-sorted areas are prepared ahead of their turn, and on how many
// threads (0: on the run's own thread, one after another as they are handed
// over, so the run's operations come in the same order every time).
struct RunOptions {
  int areas_ahead = 2;
  int preparing_threads = 0;
};

// Runs LISTOMAT with the given command tail (the words after the options,
// joined by spaces) and returns the exit status; `outcome`, when given, is
// told how the run ended.
int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail, RunOutcome* outcome = nullptr,
                 const RunOptions& options = {});

}  // namespace listomat

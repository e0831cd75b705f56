// The driver: runs the whole sequence and alone turns its endings into what
// the operator sees — the normal end, a stop's screen, the failure report —
// and into the exit status. A check of the board's findings it turns into
// lines and into the status the night would end with.
#pragma once

#include <string>

#include "board/exit_status.h"
#include "console/console.h"
#include "io/dos_path.h"
#include "io/file_system.h"
#include "run/board_check.h"
#include "run/report_walk.h"

namespace listomat {

// How a run ended, for the last line of a log.
struct RunOutcome {
  std::string ending;  // "normal end", "backup-exists stop", "failure report", ...
  long areas = 0;      // in the area file
  long resorted = 0;
  long copied = 0;     // CD-ROM areas
  long skipped = 0;
  long entries_written = 0;  // in the new listings
  long lines_taken_in = 0;   // upload lines taken in during the run
};

// The last line of a night's log, and of a night on a terminal, with the
// time taken added by the caller: "LISTOMAT ends: normal end, exit status 0;
// 6 areas: 3 re-sorted, 2 copied, 1 skipped; 1834 entries written, 3 upload
// lines taken in".
std::string ending_line(const RunOutcome& outcome, int status);

// How many re-sorted areas are prepared ahead of their turn, and on how many
// threads (0: on the run's own thread, one after another as they are handed
// over, so the run's operations come in the same order every time); and how
// many areas named in their turns may wait together for the flushes that
// make them durable (with no thread, each is made in its turn).
struct RunOptions {
  int areas_ahead = 2;
  int preparing_threads = 0;
  int areas_landing = 4;
  // The list of the entries new since the last night, a DOS path: made
  // before the walk, written after the master list takes its name; empty:
  // none.
  std::string new_files{};
};

// Runs LISTOMAT with the given command tail (the words after the options,
// joined by spaces) and returns the exit status; `outcome`, when given, is
// told how the run ended.
int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail, RunOutcome* outcome = nullptr,
                 const RunOptions& options = {});

// How a check of the board ended, for the last line of a log.
struct CheckOutcome {
  long problems = 0;
  long warnings = 0;
};

// Checks the board as a night would read it (see board_check.h) and
// changes nothing: one line for each problem and warning, with its area and
// DOS path, then a summary line. Returns 0 when the night would run clean,
// else the exit status the night would end with: the first problem's in
// the night's order, where the night would stop. Warnings leave it 0.
int check_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                   const std::string& command_tail, const CheckHost& host = {},
                   CheckOutcome* outcome = nullptr);

// How a report of the board ended, for the last line of a log.
struct ReportOutcome {
  long findings = 0;       // in the areas
  long several_areas = 0;  // names listed in several areas
};

// Reports what the board really holds (see report_walk.h) and changes
// nothing but the new-files list, when one is asked for: 0 when nothing is
// out of place, 1 when something is reported, else the status a night
// would end with where it cannot read the board (no configuration, no area
// file, another run holding the board, an interrupt).
int report_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                    const std::string& command_tail, const ReportRequest& request,
                    ReportOutcome* outcome = nullptr);

}  // namespace listomat

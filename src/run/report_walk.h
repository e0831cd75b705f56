// The walk of a report of the board (listomat --report), and of the list
// of the entries new since the last night that a night or a report writes:
// the configuration and the area file read as a night reads them, then
// every re-sorted area, and every CD-ROM area while the copy is on, handed
// in order to the report stage (report/board_report.h) through a file
// system that changes nothing. Only the new-files list is written, in one
// step, by its caller.
#pragma once

#include <functional>
#include <string>

#include "console/display.h"
#include "io/channels.h"
#include "report/report_lines.h"
#include "run/run_state.h"

namespace listomat {

struct ReportRequest {
  ReportForm form = ReportForm::Plain;
  std::string new_files;    // where to write the new-files list (a DOS path); empty: nowhere
  std::string ignore_list;  // a file naming the files to ignore (a DOS path); empty: none
  // Areas are read ahead of their turn on up to this many threads (0: each
  // in its turn, on the run's own).
  int threads = 0;
};

// The entries new since the last night, area by area, as the bulletin a
// board shows: code page 437, CR LF line ends.
struct NewFiles {
  std::string path;  // normalised
  std::string text;
  long entries = 0;
  long areas = 0;      // areas with new entries
  long not_known = 0;  // re-sorted areas whose new entries are not known
};

using ReportPrint = std::function<void(const std::string& line, LinePriority priority)>;

// Reports the board whose channels (on a file system that changes nothing),
// base directory and command argument are in `state`, printing each line
// through `print`; returns the exit status: 0 when nothing is out of place,
// 1 when something is reported. The new-files list, when one is asked for,
// goes to `new_files` for the caller to write, the board's totals to
// `totals`. A stop, a failure or
// another run holding the board (BoardBusy) is thrown, as from a night.
int report_board(RunState& state, const ReportRequest& request, const ReportPrint& print,
                 NewFiles& new_files, BoardTotals& totals);

// The night's new-files list, once start-up is over (the config read, the
// area file open, an interrupted run recovered) and before the walk: every
// re-sorted area's listing and backup read through `board`, a file system
// that changes nothing.
NewFiles gather_new_files(RunState& state, FileSystem& board, const std::string& path);

// Writes the list under a hidden name beside its own, flushed, and renamed
// over it, as a file written on a channel is.
void write_new_files(Channels& channels, const NewFiles& list);

// The new-files list must be none of the board's files: "Path/File access
// error" naming the file it would replace.
void check_new_files_path(RunState& state, const std::string& path);

}  // namespace listomat

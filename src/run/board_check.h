// A check of the board (listomat --check): everything a night would read is
// read, in the night's order, through a file system that changes nothing
// (read_only_file_system.h), and each thing that would stop or fail the
// night, or that the night would warn of, is handed on as a finding. The
// night's own steps do the looking wherever they only look: the look before
// sorting, the configuration and area file readers, the
// master-list start-up check, and the loading of each listing into a real
// entry table, whose spills are counted and written nowhere.
//
// Unlike the night, the check goes on past a problem, so one check names
// them all; the first one in the night's order is the one the night would
// end with. Only a missing configuration or area file ends it early: no
// area can be found without them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/stop.h"
#include "io/dos_error.h"
#include "run/night_room.h"
#include "run/run_state.h"

namespace listomat {

struct CheckFinding {
  long area = 0;     // the area it is about; 0 for the run's own files
  std::string path;  // the DOS path of the file or directory
  std::string text;  // what is wrong, in a few words
  // The text names the path itself, as the night's line does ("Path/File
  // access error: open C:\X for writing (permission denied: /srv/bbs/X)").
  bool path_in_text = false;
  // How the night would end on it: a stop, a failure (the failure report),
  // or another run holding the board. None of them: a warning, which the
  // night would go on past.
  std::optional<Stop> stop = std::nullopt;
  std::optional<DosError> failure = std::nullopt;
  bool busy = false;
  bool problem() const { return stop || failure || busy; }
};

// What the check learns of the host beside the board's files.
struct CheckHost {
  // The room of a DOS directory's file system; without it, or where it
  // cannot be told, no warning of room is given.
  RoomOf room;
  // The areas the night has in flight at once (prepared ahead and in turn),
  // and the areas named that may wait for their flushes beside them: each
  // has a slot of the record.
  int areas_in_flight = 1;
  int areas_landing = 0;
  // Drives of the drive map whose host directory is not there: letter and
  // directory.
  std::vector<std::pair<char, std::string>> missing_drives;
};

// The areas of the area file as the night would take them.
struct CheckCounts {
  bool areas_read = false;  // the area file was read
  long areas = 0;
  long resorted = 0;
  long copied = 0;  // CD-ROM areas (passed over when the copy is off)
  long skipped = 0;
};

using CheckReport = std::function<void(const CheckFinding&)>;

// Checks the board whose channels, base directory and command argument are
// in `state` (its channels on a file system that changes nothing), handing
// each finding to `report` as it is found. Throws only an interrupt, or a
// fault of its own (std::logic_error when it came to change a file).
CheckCounts check_board(RunState& state, const CheckHost& host, const CheckReport& report);

}  // namespace listomat

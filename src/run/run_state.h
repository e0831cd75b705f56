// The run-wide values the run sequence holds and hands to every step: the
// channels and console, the configuration, the current area and the counters.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/area_names.h"
#include "console/console.h"
#include "io/channels.h"
#include "resort/progress_slot.h"
#include "run/configuration.h"

namespace listomat {

// An area from the moment its listing may move aside to its finish: its
// listing may then be only in FILE_LST.OLD, so a stop must put it back first.
struct AreaInProgress {
  AreaNames names;
  ProgressSlot record;
  bool moved = false;  // the listing may have moved aside
};

struct RunState {
  RunState(Channels& c, Console& con) : channels(c), console(con) {}

  Channels& channels;
  Console& console;

  std::string base_directory;     // "C:\BBS" or "C:\"
  std::string command_argument;   // the command tail, leading spaces gone, a-z upper-cased
  std::string configuration_path; // base directory + "\" + command argument
  Configuration config;
  std::string cdrom_directory;    // item 8 upper-cased, once at start-up

  long area_count = 0;
  long area = 0;             // the current area number
  std::string area_record;   // its 256 bytes

  long areas_resorted = 0;
  long areas_copied = 0;   // CD-ROM areas copied (or passed over with the copy off)
  long areas_skipped = 0;

  bool master_started = false;  // the master list is being written in this run
  std::optional<AreaInProgress> in_progress;
  bool progress_recorded = false;  // the in-progress record names the current area
  bool record_written = false;     // this run has written the record's file
  std::vector<std::string> record_slots;  // the record's slots as on disk
  std::vector<std::unique_ptr<Lock>> locks;  // held for the whole run

  // The durable record of the areas between their move and their finish, so
  // a run cut off there can be recovered by the next one.
  std::string progress_record() const { return base_directory + "\\LISTOMAT.RUN"; }

  // The chunk files of a listing too large for the entry store.
  std::string chunk_file(int which) const {
    return base_directory + (which == 1 ? "\\listoma1.tmp" : "\\listoma2.tmp");
  }
};

}  // namespace listomat

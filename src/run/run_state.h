// The run-wide values the run sequence holds and hands to every step: the
// channels and console, the configuration, the current area and the counters.
#pragma once

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "io/channels.h"
#include "io/console.h"
#include "run/configuration.h"

namespace listomat {

// An area between the rename of its listing and its finish: its listing is
// then only in FILE_LST.OLD, so a stop must put it back first.
struct AreaInProgress {
  std::string directory;  // as the area record gives it, e.g. "C:\FILES\"
};

struct RunState {
  RunState(Channels& c, Console& con) : channels(c), console(con) {}

  Channels& channels;
  Console& console;

  std::string base_directory;     // "C:\BBS" or "C:\"
  std::string command_argument;   // the command tail, leading spaces gone, a-z upper-cased
  std::string configuration_path; // base directory + "\" + command argument
  Configuration config;

  long area_count = 0;
  long area = 0;             // the current area number
  std::string area_record;   // its 256 bytes
  long merged_areas = 0;     // re-sorted areas appended to the master list
  int spill_count = 0;       // chunks spilled for the current listing

  bool master_started = false;       // the master list was created in this run
  bool cdrom_directory_ready = false; // item 8 upper-cased for this run
  std::optional<AreaInProgress> in_progress;
  bool progress_recorded = false;  // the in-progress record names the current area
  bool record_written = false;     // this run has written the record's file
  std::vector<std::unique_ptr<Lock>> locks;  // held for the whole run

  // The durable record of the area between its rename and its finish, so a
  // run cut off there can be recovered by the next one.
  std::string progress_record() const { return base_directory + "\\LISTOMAT.RUN"; }

  // The chunk files of a listing too large for the entry store.
  std::string chunk_file(int which) const {
    return base_directory + (which == 1 ? "\\listoma1.tmp" : "\\listoma2.tmp");
  }
};

}  // namespace listomat

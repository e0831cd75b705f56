// The run-wide values the run sequence holds: the channels and console, the
// run's names and configuration, the locks, the counters of the walk, and the
// stages the areas are handed to (made once the configuration is read).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/progress_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "master/master_list.h"
#include "resort/area_listing.h"
#include "resort/listing_resort.h"
#include "run/configuration.h"

namespace listomat {

struct RunState {
  RunState(Channels& c, Console& con) : channels(c), console(con) {}

  Channels& channels;
  Console& console;

  std::string base_directory;     // "C:\BBS" or "C:\"
  std::string command_argument;   // the command tail, leading spaces gone, a-z upper-cased
  std::string configuration_path; // base directory + "\" + command argument
  Configuration config;
  std::vector<std::unique_ptr<Lock>> locks;  // held for the whole run

  int areas_ahead = 0;        // re-sorted areas prepared ahead of their turn
  int preparing_threads = 0;  // and the threads that prepare them
  int areas_landing = 0;      // areas named whose flushes may be in flight together

  long area_count = 0;
  long area_in_turn = 0;  // during the walk, the area whose turn it is; else 0
  long areas_resorted = 0;
  long areas_copied = 0;  // CD-ROM areas (passed over when the copy is off)
  long areas_skipped = 0;
  long entries_written = 0;  // entries in the new listings of the areas re-sorted
  long lines_taken_in = 0;   // upload lines taken into them during the run

  std::unique_ptr<ProgressRecord> record;  // from start-up on
  std::unique_ptr<ListingResort> resort;   // once the configuration is read
  std::unique_ptr<MasterList> master;
  // The listings of the areas a stop, failure or interrupt cut short (the
  // area in its turn, and any named before it whose naming never became
  // durable), in area order, handed here by the walk to be put back.
  std::vector<std::unique_ptr<AreaListing>> cut_short;

  // The durable record of what is in flight, so a run cut off there can be
  // recovered by the next one.
  std::string progress_record() const { return base_directory + "\\LISTOMAT.RUN"; }

  // The chunk files of a listing too large for the entry store.
  std::string chunk_file(int which) const {
    return base_directory + (which == 1 ? "\\listoma1.tmp" : "\\listoma2.tmp");
  }
};

}  // namespace listomat

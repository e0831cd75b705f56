// The in-progress record: while an area is between the rename of its listing
// and its finish, a small file in the base directory names it, written to disk
// before the rename. A run killed or cut off in that window leaves the record,
// and the next run puts the area's listing back before its walk.
#pragma once

#include <string>

#include "resort/swap_in.h"
#include "run/run_state.h"

namespace listomat {

constexpr int kProgressChannel = 8;

// Writes the record for the current area (flushed to disk at close).
void write_progress_record(RunState& state, const AreaNames& names);
// Empties the record once the area is finished.
void clear_progress_record(RunState& state);
// Removes the record's file at the end of the run.
void remove_progress_record(RunState& state);
// At start-up: acts on a record left by an interrupted run, if any.
void recover_interrupted_area(RunState& state);

// Makes the area's listing whole from its backup and removes the area's
// temporary files. With `always` false the listing is only restored when it
// is missing. Never throws.
struct PutBack {
  bool whole = false;  // the listing is whole under its name
  std::string line;    // what was done, for the screen
};
PutBack put_back_listing(RunState& state, const AreaNames& names, bool always) noexcept;

}  // namespace listomat

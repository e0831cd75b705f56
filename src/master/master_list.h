// The master list: started once per run (title block, then the master header
// file) by the first area that writes to it, then written area by area. It
// is written under a hidden name for the whole run and takes its own name
// only at the normal end, so after any stop, failure or crash the master list
// of the night before stays whole.
#pragma once

#include "run/run_state.h"

namespace listomat {

// Appends the current re-sorted area's new listing to the master list.
void append_area_to_master(RunState& state);

// Starts the master list, if this run has not yet. Any failure is the
// missing-information stop.
void start_master_list(RunState& state);

// At the normal end: the master list, flushed, takes its name. Any failure
// is the merge-failed stop.
void finish_master_list(RunState& state);

}  // namespace listomat

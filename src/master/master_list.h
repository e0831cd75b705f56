// The master list: started once per run (title block, then the master header
// file) by the first area that writes to it, then appended area by area.
#pragma once

#include "run/run_state.h"

namespace listomat {

// Appends the current re-sorted area's new listing to the master list.
void append_area_to_master(RunState& state);

// Creates the master list with its title block and header file, if this run
// has not yet. Any failure is the missing-information stop.
void start_master_list(RunState& state);

}  // namespace listomat

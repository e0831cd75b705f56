// CD-ROM areas: their ready-made listings are copied into the master list
// instead of being re-sorted.
#pragma once

#include "run/run_state.h"

namespace listomat {

void copy_cdrom_area(RunState& state);

}  // namespace listomat

// The re-sort of one area's listing, from the rename of SFFILES.BBS to
// FILE_LST.OLD to the finished, sorted listing, and the putting back of a
// listing when a stop or failure cuts an area short.
#pragma once

#include "run/run_state.h"

namespace listomat {

// Swap-in, loading (with spills), write-back or chunk merge.
void resort_area(RunState& state);

// When an area is between its rename and its finish, puts its listing back:
// SFFILES.BBS is made to hold what FILE_LST.OLD holds, the area's temporary
// files are removed, and one line says what became of the listing. Never throws.
void restore_area_in_progress(RunState& state) noexcept;

}  // namespace listomat

// The re-sort of one area's listing, from the move of SFFILES.BBS to
// FILE_LST.OLD to the finished, sorted listing under its name, with every
// line that was uploaded meanwhile taken in; and the putting back of a
// listing when a stop or failure cuts an area short.
#pragma once

#include "run/run_state.h"

namespace listomat {

// Swap-in, loading (with spills), write-back or chunk merge, and the naming
// of the new listing.
void resort_area(RunState& state);

// When an area is in progress, puts its listing back (see put_back_listing)
// and prints one line saying what became of it. The in-progress record goes
// once no area it names is left unfinished. Never throws.
void restore_area_in_progress(RunState& state) noexcept;

}  // namespace listomat

// The listing swap-in: the listing, its backup and the re-pass file are
// looked at before anything moves; then the new listing is opened (channel 3,
// under a hidden name until it is finished), the in-progress record written,
// SFFILES.BBS moved aside to FILE_LST.OLD under the backup policy, and the
// backup opened as the source (channel 4).
#pragma once

#include <optional>

#include "resort/area_in_progress.h"
#include "resort/area_work.h"

namespace listomat {

// From the opening of the new listing on, the area is in progress: a stop
// puts its listing back.
void swap_in(AreaWork& work, std::optional<AreaInProgress>& in_progress);

// Opens a new listing on channel 3 and writes the record that names it; used
// again when uploads call for the area to be sorted once more.
void begin_new_listing(AreaWork& work, AreaInProgress& area);

}  // namespace listomat

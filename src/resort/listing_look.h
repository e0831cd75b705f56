// The look at an area's listing before anything of the area is made: the
// listing must be a plain file and its backup, if there is one, a plain file
// too, each with one host name at most.
#pragma once

#include "io/file_system.h"
#include "resort/area_work.h"

namespace listomat {

// Returns what the listing is. A failure names the naming the night makes,
// as the board reads it: the listing renamed to its backup.
FileInfo look_before_sorting(AreaWork& work);

}  // namespace listomat

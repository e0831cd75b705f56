// The look at an area's listing before anything of the area is made: the
// listing must be a plain file and its backup, if there is one, a plain file
// too, each with one host name at most.
#pragma once

#include "io/file_system.h"
#include "resort/area_work.h"

namespace listomat {

struct ListingLook {
  FileInfo listing;
  FileInfo backup;
};
// Returns what the listing and its backup are. A failure names the naming
// the night makes, as the board reads it: the listing renamed to its backup.
ListingLook look_before_sorting(AreaWork& work);

// The same look made by the naming's own: shown what the listing is as the
// naming finds it, it looks at the backup and refuses what the look above
// refuses, the backup policy NO's backup-exists stop included.
FileSystem::RenameVet look_at_naming(AreaWork& work);

}  // namespace listomat

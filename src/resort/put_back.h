// The put-back of an area cut short, at a stop or when a later run recovers
// it: the listing is made whole under its name from the old listing and the
// uploads that came meanwhile, and the area's temporary files removed. What
// each file is, the record's slot tells by what it holds.
#pragma once

#include <string>

#include "board/area_names.h"
#include "board/progress_record.h"
#include "board/progress_slot.h"
#include "io/channels.h"

namespace listomat {

// Makes the area's listing whole: SFFILES.BBS holds what FILE_LST.OLD held
// when the area was cut short, followed by every upload the slot says was
// set aside (and one that arrived under the listing's name meanwhile). The
// sorted listing, once it has its name, is whole as it stands; so is a
// listing that never moved. Before it writes a listing anew or sets a file
// aside, the slot learns of it (in `slot` and on disk). A file it cannot
// tell apart from another, or a hidden file that holds something else than
// the slot says, is kept as it is, and the line says so. The area's
// temporary files are removed. Never throws.
struct PutBack {
  bool whole = false;  // the listing is whole under its name, on disk
  bool acted = false;  // something was put back, taken in or kept aside
  std::string line;    // what was done, for the screen
};
PutBack put_back_listing(Channels& channels, ProgressRecord& record, int slot_index,
                         const AreaNames& names, ProgressSlot& slot,
                         const std::string (&chunk_files)[2]) noexcept;

// Removes the hidden files a master list's slot names as being written.
// Never throws.
void remove_master_leftovers(Channels& channels, const ProgressSlot& slot) noexcept;

}  // namespace listomat

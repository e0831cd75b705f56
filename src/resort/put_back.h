// The put-back of an area cut short, at a stop or when a later run recovers
// it: the listing is made whole under its name from the old listing and any
// upload that came meanwhile, and the area's temporary files removed.
#pragma once

#include <string>

#include "board/area_names.h"
#include "io/channels.h"
#include "resort/progress_record.h"
#include "resort/progress_slot.h"

namespace listomat {

// Makes the area's listing whole: SFFILES.BBS holds what FILE_LST.OLD held
// when the area was cut short, together with every line uploaded meanwhile
// (an upload that arrived under the listing's name, and the uploads set
// aside). The sorted listing, once it has its name, is whole as it stands;
// so is a listing that never moved. The area's temporary files are removed.
// When it writes a new listing from the old one and the uploads, the record
// learns that file first (in `slot` and on disk). Never throws.
struct PutBack {
  bool whole = false;  // the listing is whole under its name, on disk
  bool acted = false;  // something was put back or taken in
  std::string line;    // what was done, for the screen
};
PutBack put_back_listing(Channels& channels, ProgressRecord& record, int slot_index,
                         const AreaNames& names, ProgressSlot& slot,
                         const std::string (&chunk_files)[2]) noexcept;

}  // namespace listomat

// An area from the moment its listing may move aside to its finish: its
// listing may then be only in FILE_LST.OLD, so a stop must put it back first.
#pragma once

#include "board/area_names.h"
#include "board/progress_slot.h"
#include <string>

#include "io/file_system.h"

namespace listomat {

struct AreaInProgress {
  AreaNames names;
  ProgressSlot slot;
  int slot_index = 0;  // its slot in the record
  bool moved = false;  // the listing may have moved aside
  FileInfo listing;    // the listing before the move: the new one takes its owner and mode
  std::string temporary;  // the hidden file the new listing is written to, while open
};

}  // namespace listomat

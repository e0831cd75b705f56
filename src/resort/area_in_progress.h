// An area from the moment its listing may move aside to its finish: its
// listing may then be only in FILE_LST.OLD, so a stop must put it back first.
#pragma once

#include "board/area_names.h"
#include "resort/progress_slot.h"

namespace listomat {

struct AreaInProgress {
  AreaNames names;
  ProgressSlot slot;
  int slot_index = 0;  // its slot in the record
  bool moved = false;  // the listing may have moved aside
};

}  // namespace listomat

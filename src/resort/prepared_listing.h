// An area's listing sorted ahead of its turn: read where it lies, sorted,
// and written under a hidden name beside it, flushed, with the record's slot
// naming what the listing held, the new listing and the hidden file. Nothing
// anyone can see has changed. A preparing thread makes it; then the area's
// turn, on the run's thread, takes it over: one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "board/progress_slot.h"
#include "console/console.h"
#include "io/content.h"
#include "io/file_system.h"

namespace listomat {

struct PreparedListing {
  bool ready = false;        // prepared whole; else the turn sorts step by step
  FileInfo listing;          // the listing as it was read: its owner and mode
  Content read;              // what it held
  long backup_lines = 0;     // its body lines
  std::string temporary;     // the hidden file holding the new listing
  std::string bytes;         // the new listing's bytes
  int slot = -1;             // its slot of the record, -1 when none
  ProgressSlot entry;        // what the slot says
  std::unique_ptr<Console> console;  // its lines, shown in its turn
  // Last night's backup, open: the move in the turn that replaces it then
  // only drops its name, and its bytes are given back when a preparing
  // thread lets it go.
  std::unique_ptr<File> last_backup;
};

}  // namespace listomat

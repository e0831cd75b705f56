// An area's listing in flight: the re-sort stage's part of the one object the
// run keeps for each re-sorted area, from its record to its put-back. It
// holds the listing as it was read, the new listing sorted from it and
// written under a hidden name beside it, the in-progress record's slot that
// names both, and the lines its sorting printed when that was done ahead.
//
// One thread works on it at a time: a preparing thread while its task runs,
// then the run's thread, which hands the whole object on by move.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "board/area_names.h"
#include "board/area_record.h"
#include "board/progress_slot.h"
#include "console/console.h"
#include "io/content.h"
#include "io/file_system.h"

namespace listomat {

struct AreaListing {
  explicit AreaListing(Area a) : area(std::move(a)), names(area.directory) {}

  Area area;
  AreaNames names;
  // Sorted and written under its hidden name, flushed, with the slot on disk:
  // its turn only gives it the name.
  bool ready = false;
  FileInfo listing;     // the listing as it was read: the new one takes its owner and mode
  Content read;         // what it held
  std::string sorted;   // the new listing's bytes, until its master-list text is made
  bool sorted_let_go = false;  // they went, the text made from them
  long entries = 0;     // their entries
  std::size_t line_feeds_alone = 0;  // their LF bytes that end no line
  std::string hidden;   // the hidden name it is written under
  int slot_index = -1;  // its slot of the in-progress record; -1 while it has none
  ProgressSlot slot;    // what that slot says, the one copy of it
  // The lines of a sorting made ahead of its turn, shown in the turn.
  std::unique_ptr<Console> lines;
  // Last night's backup, open: the naming that replaces it then only drops
  // its name, and its bytes are given back when a preparing thread lets it go.
  std::unique_ptr<File> last_backup;
};

}  // namespace listomat

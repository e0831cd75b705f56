// The in-progress record LISTOMAT.RUN in the base directory: from just before
// an area's listing moves aside until the area is finished, a slot of it
// names the area and the files involved (see progress_slot.h), on disk before
// the move. A run killed or cut off in that window leaves the record, and the
// next run makes the area's listing whole before its walk.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/channels.h"
#include "resort/progress_slot.h"

namespace listomat {

class ProgressRecord {
 public:
  ProgressRecord(Channels& channels, std::string path)
      : channels_(channels), path_(std::move(path)) {}

  // Writes the slot of the area in progress, on disk before it returns. The
  // first write of the run makes the file (this run's from then on).
  void write(const ProgressSlot& slot);
  // Empties the slot once the area is finished. Without a flush: a record
  // that outlives a power cut names a finished area, whose sorted listing
  // the next run knows by its file.
  void clear();
  // The slot names no area any more, as far as this run knows.
  void forget() { slots_.assign(kRecordSlots, empty_progress_slot()); }

  // At start-up: the areas a record left by an interrupted run names, or
  // nothing when there is no record. The record file stays until remove().
  std::optional<std::vector<ProgressSlot>> read_left_over();
  // Closes the record and removes its file.
  void remove();
  // At a stop: removes the file when this run wrote it and no area it names
  // is left unfinished; a record this run did not write belongs to another
  // run, or to an interrupted one that the next run must still recover.
  // Never throws.
  void remove_if_done() noexcept;

 private:
  Channels& channels_;
  std::string path_;
  std::vector<std::string> slots_;  // as on disk
  bool written_ = false;            // this run has written the file
};

}  // namespace listomat

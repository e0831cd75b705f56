// The in-progress record LISTOMAT.RUN in the base directory: from just before
// an area's listing may move aside until the area is finished, a slot of it
// names the area and the files involved (see progress_slot.h), on disk before
// the move. Each area in flight has a slot of its own. A run killed or cut
// off in that window leaves the record, and the next run makes the areas it
// names whole before its walk.
//
// The record keeps channels of its own and a lock, so the areas being
// prepared on other threads write their slots while the run goes on.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/channels.h"
#include "resort/progress_slot.h"

namespace listomat {

class ProgressRecord {
 public:
  // The record is written whatever interrupt waits: it must be on disk
  // before a listing moves, and a put-back after an interrupt writes it too.
  ProgressRecord(FileSystem& fs, const DosCwd& cwd, std::string path)
      : channels_(fs, cwd), path_(std::move(path)) {
    channels_.hold_interrupts(true);
  }

  // A slot no area in flight holds, taken until clear(). There are enough
  // for every area that may be in flight.
  int take_slot();
  // Writes `slot`'s entry, on disk before it returns. The first write of the
  // run makes the file (this run's from then on).
  void write(int slot, const ProgressSlot& entry);
  // Empties the slot once its area is finished, or given up unmoved, and
  // frees it. Without a flush: a record that outlives a power cut names an
  // area whose listing the next run knows by its file.
  void clear(int slot);
  // This run knows the slot's area to be whole again (a put-back made it
  // so); it is emptied on disk when the record goes.
  void forget(int slot);

  // At start-up: the areas a record left by an interrupted run names, with
  // their slots, or nothing when there is no record. The file stays until
  // remove().
  std::optional<std::vector<std::pair<int, ProgressSlot>>> read_left_over();
  // Lets the record go and removes its file.
  void remove();
  // At a stop: removes the file when this run wrote it and no area it names
  // is left unfinished; a record this run did not write belongs to another
  // run, or to an interrupted one that the next run must still recover.
  // Never throws.
  void remove_if_done() noexcept;

 private:
  std::mutex mutex_;
  Channels channels_;
  std::string path_;
  std::vector<std::string> slots_ = std::vector<std::string>(kRecordSlots, empty_progress_slot());
  std::vector<bool> taken_ = std::vector<bool>(kRecordSlots, false);
  bool written_ = false;  // this run has written the file
};

}  // namespace listomat

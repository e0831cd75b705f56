// The re-sort of the board's listings, the stage the run hands each area to
// that it sorts: from the move of SFFILES.BBS to FILE_LST.OLD to the sorted
// listing under its name, with every line uploaded meanwhile taken in. The
// stage also puts a listing back when a stop cuts its area short, and makes
// whole the areas a run cut off left unfinished.
#pragma once

#include <optional>
#include <string>

#include "board/area_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "resort/area_in_progress.h"
#include "resort/entry_store.h"
#include "resort/progress_record.h"

namespace listomat {

// What the re-sort of an area needs to know of the run.
struct ResortSettings {
  long header_lines = 0;
  bool keep_old_backups = false;  // an existing FILE_LST.OLD is the backup-exists stop
  std::string chunk_files[2];     // base directory + "\listoma1.tmp", "\listoma2.tmp"
  StoreBudget budget;             // what the run's own texts take of the entry store
};

class ListingResort {
 public:
  ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                ResortSettings settings);

  // Sorts the area's listing. A failure, a stop or an interrupt leaves the
  // area in progress, for put_back_area_in_progress().
  void resort(const Area& area);

  // When an area is in progress, puts its listing back (see put_back.h) and
  // prints one line saying what became of it. Never throws.
  void put_back_area_in_progress() noexcept;

  // At start-up: makes whole every area that a record left by an
  // interrupted run names, then removes the record. When a listing cannot be
  // made whole the record stays and this fails, naming the listing.
  void recover_interrupted_areas();

 private:
  Channels& channels_;
  Console& console_;
  ProgressRecord& record_;
  ResortSettings settings_;
  std::optional<AreaInProgress> in_progress_;
};

}  // namespace listomat

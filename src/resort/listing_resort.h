// The re-sort of the board's listings, the stage the run hands each area to
// that it sorts: from the move of SFFILES.BBS to FILE_LST.OLD to the sorted
// listing under its name, with every line uploaded meanwhile taken in. The
// stage also puts a listing back when a stop cuts its area short, and makes
// whole the areas a run cut off left unfinished.
//
// An area may be prepared ahead of its turn (prepare(), on any thread): the
// listing is read where it lies, sorted, and the new listing written under
// its hidden name and flushed, with the area's slot of the record, while
// nothing anyone can see changes. Its turn then moves the listing aside,
// checks that the file it moved holds what was read, and gives the new
// listing its name. Whatever the preparing met, or a listing that changed
// since, makes the turn sort the area step by step as a run of one area
// after another does, so the board and the log come out as such a run
// leaves them.
//
// prepare() and drop() may be called from any thread, several at once (the
// chunk files are taken by one area at a time, under `chunk_files_`; the
// backups let go are guarded by `released_mutex_`); every other call comes
// from the run's thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/area_record.h"
#include "board/progress_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "io/mutex.h"
#include "resort/area_in_progress.h"
#include "resort/prepared_listing.h"
#include "resort/resort_settings.h"

namespace listomat {

struct AreaWork;
struct SortRound;

class ListingResort {
 public:
  ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                ResortSettings settings);

  // Sorts the area's listing ahead of its turn. Never throws: whatever stops
  // it leaves the area to be sorted step by step in its turn, and what it
  // made goes.
  std::unique_ptr<PreparedListing> prepare(const Area& area) noexcept;
  // Lets go of what a preparing made (its hidden new listing, its slot of
  // the record), when the area's turn never takes it. Never throws.
  void drop(PreparedListing& prepared) noexcept;

  // The area's turn: sorts its listing (from `prepared`, when given and
  // whole) and returns the bytes of the new listing that took the name, and
  // whether they are the ones prepared. A failure, a stop or an interrupt
  // leaves the area in progress, for put_back_area_in_progress().
  struct Turn {
    std::string listing;
    bool as_prepared = false;
  };
  Turn take_turn(const Area& area, PreparedListing* prepared);

  // Where the area's listing lies: its directory as the host knows it, or
  // nothing when it cannot be found now (its turn meets what is wrong).
  std::optional<FileId> listing_directory(const Area& area) noexcept;

  // At a stop, when an area is in progress: puts its listing back (see
  // put_back.h) and prints one line saying what became of it. Never throws.
  void put_back_area_in_progress() noexcept;

  // At start-up: makes whole everything a record left by an interrupted run
  // names, then removes the record. When a listing cannot be made whole the
  // record stays and this fails, naming the listing.
  void recover_interrupted_areas();

 private:
  Turn turn_as_prepared(AreaWork& work, PreparedListing& p);
  Turn sort_in_turn(AreaWork& work, SortRound& round);
  void sort_until_named(AreaWork& work, SortRound& round);
  void sort_again(AreaWork& work, SortRound& round, bool arrived);
  void finish(AreaWork& work, const SortRound& round);

  Channels& channels_;
  Console& console_;
  ProgressRecord& record_;
  const ResortSettings settings_;
  Mutex chunk_files_;  // guards the chunk files on disk, no member
  // Last nights' backups the turns replaced, let go by the next preparing:
  // their bytes are given back on its thread, not the run's.
  Mutex released_mutex_;
  std::vector<std::unique_ptr<File>> released_ GUARDED_BY(released_mutex_);
  std::optional<AreaInProgress> in_progress_;
};

}  // namespace listomat

// The re-sort of the board's listings, the stage the run hands each area to
// that it sorts. The listing never leaves its name: it is read where it
// lies and sorted, the new listing written and flushed under a hidden name
// beside it, and then it takes the listing's name in one step (naming.h),
// taking in whatever the board wrote meanwhile. The stage also puts an area
// back when a stop cuts it short, and makes whole the areas an interrupted
// run left (put_back.h).
//
// An area may be sorted ahead of its turn (prepare(), on any thread): that
// is the same sorting, its lines held back, and nothing anyone can see
// changes. Its turn gives the new listing the name. Whatever the preparing
// met makes the turn sort the area itself, as a run of one area after
// another does, so the board and the log come out as such a run leaves them.
//
// prepare() and drop() may be called from any thread, several at once (the
// chunk files are taken by one area at a time, under `chunk_files_`; the
// backups let go are guarded by `released_mutex_`); every other call comes
// from the run's thread.
#pragma once

#include <functional>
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
#include "resort/area_listing.h"
#include "resort/resort_settings.h"
#include "resort/put_back.h"

namespace listomat {

struct AreaWork;

class ListingResort {
 public:
  ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                ResortSettings settings);

  // Sorts the area's listing ahead of its turn. Never throws: whatever stops
  // it leaves the area to be sorted in its turn, and what it made goes.
  void prepare(AreaListing& area) noexcept;
  // Lets go of what a preparing made (its hidden new listing, its slot of
  // the record), when the area's turn never takes it. Never throws.
  void drop(AreaListing& area) noexcept;

  // The area's turn: its listing sorted (ahead, when `area` is ready) and
  // named, its lines printed on `lines`, but those that say it is done on
  // `done`, to be shown only once the naming is durable: once the turn's
  // `durable` flush has returned, which the run makes on any thread; then
  // landed(). A failure, a stop or an interrupt before that leaves it for
  // put_back().
  struct Turn {
    std::string listing;       // the bytes that have the name
    bool as_prepared = false;  // the very bytes sorted ahead
    long lines_taken_in = 0;   // lines the board wrote meanwhile
    long entries = 0;          // of the listing
    std::size_t line_feeds_alone = 0;  // its LF bytes that end no line
    std::function<void()> durable;     // the flush still to make
  };
  Turn take_turn(AreaListing& area, Console& lines, Console& done);
  // The area's naming is durable: its slot of the record goes.
  void landed(AreaListing& area);

  // At a stop, for the area whose turn it cut short: makes the area whole
  // (put_back.h) and returns what became of it, a line worth printing when it
  // took anything (`acted`). Never throws.
  PutBack put_back(AreaListing& area) noexcept;

  // Where the area's listing lies: its directory as the host knows it, or
  // nothing when it cannot be found now (its turn meets what is wrong).
  std::optional<FileId> listing_directory(const Area& area) noexcept;

  // At start-up: makes whole every area a record left by an interrupted run
  // names, in area order, then removes the record. When one cannot be made
  // whole the record stays and this fails, naming its listing.
  void recover_interrupted_areas();

 private:
  void sort_where_it_lies(AreaWork& work, AreaListing& area, bool ahead);
  void write_sorted(Channels& ch, const AreaNames& names, AreaListing& area,
                    const std::string& hidden, bool ahead);
  void release_backups() noexcept;

  Channels& channels_;
  Console& console_;
  ProgressRecord& record_;
  const ResortSettings settings_;
  const PutBackSettings put_back_;
  Mutex chunk_files_;  // guards the chunk files on disk, no member
  // Last nights' backups the turns replaced, let go by the next preparing:
  // their bytes are given back on its thread, not the run's.
  Mutex released_mutex_;
  std::vector<std::unique_ptr<File>> released_ GUARDED_BY(released_mutex_);
};

}  // namespace listomat

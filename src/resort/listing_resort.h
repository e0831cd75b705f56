// The re-sort of the board's listings, the stage the run hands each area to
// that it sorts: from the move of SFFILES.BBS to FILE_LST.OLD to the sorted
// listing under its name, with every line uploaded meanwhile taken in. The
// stage also puts a listing back when a stop cuts its area short, and makes
// whole the areas a run cut off left unfinished.
//
// Areas may be prepared ahead of their turn, a few at a time on threads of
// their own: the listing is read where it lies, sorted, and the new listing
// written under its hidden name and flushed, with the area's slot of the
// record, while nothing anyone can see changes. So the flushes of several
// areas share the disk's time. The area's turn then only moves the listing
// aside, gives the new one its name and flushes the directory, in area
// order, on the run's own thread; whatever the preparing met (a failure, a
// stop, a listing changed since) makes the turn sort the area again step by
// step, as it would have been without preparing, so that the board and the
// log come out exactly as a run of one area after another leaves them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/area_names.h"
#include "board/area_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "resort/area_in_progress.h"
#include "resort/area_workers.h"
#include "resort/entry_store.h"
#include "resort/progress_record.h"
#include "resort/progress_slot.h"

namespace listomat {

// What the re-sort of an area needs to know of the run.
struct ResortSettings {
  long header_lines = 0;
  bool keep_old_backups = false;  // an existing FILE_LST.OLD is the backup-exists stop
  std::string chunk_files[2];     // base directory + "\listoma1.tmp", "\listoma2.tmp"
  StoreBudget budget;             // what the run's own texts take of the entry store
  int preparing_threads = 0;      // 0: areas prepared ahead run on the run's thread
  // Reads a listing open on the channel into the text the master list
  // takes of it, made in the room given; it is given a copy of the new
  // listing's bytes, so nothing is read back, and an area prepared ahead has
  // it made on its own thread.
  std::function<std::string(Channels&, int channel, std::string room)> master_text;
};

// The rooms of master-list texts that have been written, kept for the next
// texts: the same few buffers go round between the preparing threads and
// the run's thread, instead of a new one for every area and its release on
// the other thread.
class TextRooms {
 public:
  // A room for every text there can be at once: one for each area prepared
  // ahead and one for the area in its turn. With fewer, the texts beyond
  // them were made in new buffers, in whichever preparing thread's heap, and
  // given back in another's turn; the heaps, holed by them at random, grew
  // with the length of the night.
  static constexpr std::size_t kMost = static_cast<std::size_t>(kMostAreasAhead) + 1;
  // An empty text, with the room of one given back when there is one.
  std::string take();
  void give(std::string text);  // kept while fewer than kMost are

 private:
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

struct AreaWork;
struct PreparedArea;
struct SortRound;

class ListingResort {
 public:
  ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                ResortSettings settings);
  ~ListingResort();

  // Starts preparing `area` ahead of its turn. The caller hands over no two
  // areas of one host directory at once, and none whose directory an
  // earlier area not yet sorted has.
  void prepare_ahead(const Area& area);
  // Runs `task` on a preparing thread (or on this one, when there are none),
  // before the areas waiting to be prepared; the future is ready once it has
  // run.
  std::future<void> hand_over(std::function<void()> task) {
    return workers_.run(std::move(task), true);
  }
  // The master list's text of an area prepared ahead, once its preparing is
  // over and whole; else null. It stays as it is until the area's turn.
  const std::string* text_made_ahead(long number) const;
  // How many areas are prepared, or being prepared, ahead.
  std::size_t ahead() const { return prepared_.size(); }
  bool is_ahead(long number) const { return prepared_.count(number) != 0; }

  // Sorts the area's listing and returns the master list's text of the new
  // listing (when the settings say how to make it), made from the bytes
  // written. A failure, a stop or an interrupt leaves the area in
  // progress, for put_back_area_in_progress().
  std::optional<std::string> resort(const Area& area);
  // Whether the text the last resort() returned is the one its area's
  // preparing made (text_made_ahead), not one made again in the turn.
  bool returned_text_made_ahead() const { return returned_made_ahead_; }

  // At a stop: waits for the areas being prepared, then drops what they
  // made (their hidden new listings, their slots of the record), so that
  // every later area is as the stop found it. Then, when an area is in
  // progress, puts its listing back (see put_back.h) and prints one line
  // saying what became of it. Never throws.
  void put_back_area_in_progress() noexcept;

  // A master-list text resort() returned, once written: its room makes a
  // later text.
  void give_back(std::string text) { rooms_.give(std::move(text)); }

  // At start-up: makes whole every area that a record left by an
  // interrupted run names, then removes the record. When a listing cannot be
  // made whole the record stays and this fails, naming the listing.
  void recover_interrupted_areas();

 private:
  void prepare(PreparedArea& prepared);
  bool take_turn(PreparedArea& prepared);
  void drop(PreparedArea& prepared) noexcept;
  void sort_until_named(AreaWork& work, SortRound& round);
  void sort_again(AreaWork& work, SortRound& round, bool arrived);
  void finish(AreaWork& work, const SortRound& round);
  std::optional<std::string> master_text_of(Channels& ch, const AreaNames& names,
                                            std::string bytes);

  Channels& channels_;
  Console& console_;
  ProgressRecord& record_;
  ResortSettings settings_;
  std::mutex chunk_files_;
  TextRooms rooms_;
  // Old backups the turns replaced, let go by the next preparing: a task of
  // their own would wake a thread for each.
  std::mutex released_mutex_;
  std::vector<std::unique_ptr<FileSystem::Kept>> released_;
  std::optional<AreaInProgress> in_progress_;
  bool returned_made_ahead_ = false;
  std::map<long, std::unique_ptr<PreparedArea>> prepared_;
  AreaWorkers workers_;  // last: its threads end before anything they use
};

}  // namespace listomat

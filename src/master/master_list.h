// The master list, the stage the run hands each area to that writes to it:
// started once per run (title block, then the master header file) by the
// first area that writes to it, then written area by area, a re-sorted
// area's listing laid out and a CD-ROM area's ready-made listing copied. It
// is written under a hidden name for the whole run and takes its own name
// only at the normal end, so after any stop, failure or crash the master
// list of the night before stays whole.
//
// The text of an area prepared ahead is made before its turn. Once the texts
// before it are written or placed, its place in the master list is known,
// and a preparing thread may write it there ahead of the turn, which then
// only checks that it was. What reaches the master list, and which stop a
// failure makes, stay as when the run's own thread writes every text in
// turn: a write ahead that fails is made again in the turn, and texts placed
// after one that comes out different are written again where they belong.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/area_record.h"
#include "console/console.h"
#include "io/channels.h"

namespace listomat {

struct MasterSettings {
  std::string header_file;      // configuration item 10
  std::string path;             // configuration item 11
  long header_lines = 0;        // configuration item 9
  std::string cdrom_directory;  // item 8, upper-cased; "NONE" turns the copy off
};

class MasterList {
 public:
  MasterList(Channels& channels, Console& console, MasterSettings settings);

  // Appends a re-sorted area's new listing: its header lines as they stand,
  // then each entry laid out. `laid_out`, when given, is that text made
  // beforehand from the same bytes (by lay_out_listing); else the listing is
  // read back. `made_ahead`: `laid_out` is the very text placed ahead for
  // the area (see place_ahead), so a write ahead that is over stands. Any
  // failure is the merge-failed stop.
  void append_area(const Area& area, const std::string* laid_out = nullptr,
                   bool made_ahead = false);

  // Writing ahead, all on the run's own thread but the tasks:
  // Places the text of `area`, an area to be re-sorted after every one
  // written or placed so far with none between that writes to the master
  // list, right after them. Its bytes must stay as they are until the area
  // is settled. A text shorter than a channel's buffer only keeps its place
  // and is written in the turn (into the buffer). False, placing nothing,
  // before the master list is started.
  bool place_ahead(long area, const std::string& text);
  bool is_placed(long area) const { return placed_.count(area) != 0; }
  // The texts placed and not yet handed out, as one task that writes them
  // on another thread; empty when there are none.
  std::function<void()> take_writes_ahead();
  // Before an area's turn: the write of its text, if placed, is over or will
  // not be made, so the text may change.
  void settle(long area);
  // Before a stop lets go of what the areas hold, and at the end: every
  // write ahead is over or will not be made.
  void settle_all() noexcept;

  // The master list's text for the listing open for reading on `channel`,
  // read to its end: its first `header_lines` lines as they stand, then
  // each line laid out. A copy held in memory (Channels::open_copy) whose
  // lines are all plain is taken as it lies, not read.
  // The text is made in `room`, whose storage is used again.
  static std::string lay_out_listing(Channels& channels, int channel, long header_lines,
                                     std::string room = {});
  // Copies a CD-ROM area's ready-made listing, but its empty lines. Any
  // failure is the CD-ROM-listing stop.
  void copy_cdrom_area(const Area& area);
  // At the normal end: the master list, flushed, takes its name. Any failure
  // is the merge-failed stop.
  void finish();

 private:
  // A text placed ahead and its write.
  struct WriteAhead {
    enum State : int { Placed, Writing, Done, Failed, CalledOff };
    std::uint64_t at = 0;  // its place in the master list
    const char* bytes = nullptr;
    std::size_t size = 0;
    std::atomic<int> state{Placed};
  };
  static void settle(WriteAhead& write) noexcept;
  // Settles every placed text and forgets the places: they were reckoned
  // from a text that is not the one written.
  void forget_places() noexcept;

  // Starts the master list, if this run has not yet. Any failure is the
  // missing-information stop.
  void start();
  void put_line(std::string_view line);
  void put(std::string_view text);

  Channels& channels_;
  Console& console_;
  MasterSettings settings_;
  bool started_ = false;
  std::uint64_t written_ = 0;   // the master list's length so far
  std::uint64_t furthest_ = 0;  // the end of the furthest write ahead
  std::map<long, std::shared_ptr<WriteAhead>> placed_;   // by area
  std::vector<std::shared_ptr<WriteAhead>> not_handed_;  // placed, not in a task yet
};

}  // namespace listomat

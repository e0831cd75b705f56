// The areas of the walk in flight: those from the one whose turn it is on,
// read from the area file ahead of their turn, with what is made for the
// re-sorted ones ahead on the preparing threads (the listing sorted, by the
// re-sort stage's prepare, and the master list's text of the new listing,
// by the master stage's text_of); and those named in their turns that wait
// to land until the flushes that make their namings durable have returned.
// One object per area holds all of it, from its record to its put-back:
// owned here, lent to the walk for the area's turn and handed back to land,
// or handed on by move to whatever ends the turn.
//
// Used from the run's thread only. An area's preparing task, on a preparing
// thread, writes only the object it was handed, which the run's thread
// reads again only once the task's future is ready.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/area_record.h"
#include "console/console.h"
#include "io/file_system.h"
#include "resort/area_listing.h"
#include "run/area_file.h"
#include "run/area_route.h"
#include "run/area_workers.h"
#include "run/run_state.h"

namespace listomat {

// The write of an area's master-list text at its place, ahead of its turn.
// The task that writes it shares its state, so a write called off before it
// began is never touched again by the task; one under way is waited for
// when settled, and it is settled before it goes, so the text it writes,
// kept beside it in the area's object, outlives the write whatever ends
// the area's turn. A text written lets its bytes go: only its length is
// needed then, unless its place is given up.
class WriteAhead {
 public:
  enum State : int { Placed, Writing, Done, Failed, CalledOff };

  WriteAhead() = default;
  WriteAhead(const WriteAhead&) = delete;
  WriteAhead& operator=(const WriteAhead&) = delete;
  ~WriteAhead() { (void)settle(); }

  bool placed() const { return state_ != nullptr; }
  std::uint64_t at() const { return at_; }  // its place in the master list, once placed
  // Placed at `at`: the state the writing task shares.
  std::shared_ptr<std::atomic<int>> place(std::uint64_t at);
  // Calls the write off unless it has begun, and waits for one under way:
  // whether the text is now at its place.
  bool settle() noexcept;
  // Settled and no longer placed: whether the text had been written.
  bool forget() noexcept;

  // What the writing task does with the state it shares: the write
  // (`write()`, true when the text went out, never throwing) unless it was
  // called off first; whoever settles it is told how it went.
  template <typename Write>
  static void write_if_placed(std::atomic<int>& state, Write write) {
    int placed = Placed;
    if (!state.compare_exchange_strong(placed, Writing)) return;
    state = write() ? Done : Failed;
    state.notify_all();
  }

 private:
  std::uint64_t at_ = 0;
  std::shared_ptr<std::atomic<int>> state_;
};

struct AreaInFlight {
  explicit AreaInFlight(Area area) : listing(std::move(area)) {}
  const Area& area() const { return listing.area; }

  AreaListing listing;  // its listing: read, sorted, named (the re-sort stage's part)
  AreaRoute route = AreaRoute::Skip;
  bool directory_known = false;
  std::optional<FileId> directory;  // where a re-sorted area's listing lies
  std::future<void> preparing;      // valid once its preparing has started
  std::optional<std::string> master_text;  // made from the listing sorted ahead
  std::uint64_t master_length = 0;  // its length, once placed
  bool master_written = false;  // written at a place given up since: its bytes went
  WriteAhead written;  // master_text at its place; last, so settled before the text goes

  // From its turn on: what it printed, shown once it lands, and what says it
  // is done, shown only when its naming is durable; the flush that makes it
  // so, made on a preparing thread; and what it adds to the night's counts.
  std::unique_ptr<Console> lines;
  std::unique_ptr<Console> done;
  std::future<void> durable;
  long entries = 0;
  long lines_taken_in = 0;
};

class AreasInFlight {
 public:
  explicit AreasInFlight(RunState& state);
  // Waits for every preparing still going, and lets go of what was made for
  // the areas whose turn never came (at a stop), so each is as it was.
  ~AreasInFlight();
  AreasInFlight(const AreasInFlight&) = delete;
  AreasInFlight& operator=(const AreasInFlight&) = delete;

  // The next area in order, its preparing over if it had one, once every
  // area named before it that it could meet has landed: a CD-ROM area's
  // copy waits for them all, a re-sorted area for those of its directory.
  // The re-sorted ones after it are prepared ahead as far as the run
  // allows, and the master-list texts made for them written ahead where
  // their places are known.
  std::unique_ptr<AreaInFlight> next();

  // A re-sorted area named in its turn, whose naming is durable once `flush`
  // has returned: it is made on a preparing thread, before any other task,
  // while the next turns go on. The area lands when it has returned, in
  // area order: its slot of the record goes, its lines are shown and its
  // counts added. This lands every area whose flush is over, and waits for
  // the first while more are named than the run allows. A flush that
  // failed is the failure of its area, which is handed to the run state to
  // be put back.
  void named(std::unique_ptr<AreaInFlight> area, std::function<void()> flush);
  // Lands every area named, in order, at the end of the walk.
  void land_all();
  // At a stop: lands each area named whose flush returned, and hands the
  // others to the run state to be put back. Never throws.
  void land_at_stop() noexcept;

  // The places of the texts of the areas ahead were reckoned from a text
  // that is not the one written: every write ahead is over or called off
  // (one still writing where a later text is to go would race its write),
  // and they are placed anew.
  void forget_places() noexcept;

 private:
  void fill();
  void prepare_ahead();
  void start_preparing(AreaInFlight& area);
  void place_texts();
  void place(AreaInFlight& area, std::uint64_t at);
  void make_text_again(AreaInFlight& area) noexcept;
  void find_directory(AreaInFlight& area);
  void land_before(AreaInFlight& area);
  void land_first();
  std::exception_ptr land(AreaInFlight& area) noexcept;
  void show_lines(Console& lines) const;

  // Records read ahead: enough to find the next areas to prepare, with
  // room for those between them that are copied or passed over.
  static constexpr std::size_t kWindowBeyondAhead = 16;

  RunState& state_;
  const bool copies_cdrom_;
  const std::size_t window_size_;
  AreaRecords records_;
  AreaWorkers workers_;
  std::deque<std::unique_ptr<AreaInFlight>> window_;
  // Areas named, in order, until they land.
  std::deque<std::unique_ptr<AreaInFlight>> landing_;
  long read_ = 1;  // the next record to read
};

}  // namespace listomat

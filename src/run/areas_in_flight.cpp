#include "run/areas_in_flight.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <vector>

#include "console/deferred_lines.h"
#include "io/tuning.h"
#include "master/cdrom_case.h"
#include "master/master_list.h"
#include "resort/listing_resort.h"
#include "resort/naming.h"

namespace listomat {

AreasInFlight::AreasInFlight(RunState& state)
    : state_(state),
      copies_cdrom_(upper_case_cdrom(state.config.cdrom_directory) != "NONE"),
      window_size_(static_cast<std::size_t>(std::max(state.areas_ahead, 0)) + kWindowBeyondAhead),
      records_(state.channels),
      workers_(tuning().ahead ? state.preparing_threads : 0) {}

AreasInFlight::~AreasInFlight() {
  // A naming's flush is over before its area goes.
  for (const std::unique_ptr<AreaInFlight>& a : landing_) {
    if (a->durable.valid()) a->durable.wait();
  }
  forget_places();
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->preparing.valid()) a->preparing.wait();
    state_.resort->drop(a->listing);
  }
}

std::unique_ptr<AreaInFlight> AreasInFlight::next() {
  fill();
  land_before(*window_.front());
  prepare_ahead();
  place_texts();
  std::unique_ptr<AreaInFlight> area = std::move(window_.front());
  window_.pop_front();
  if (area->preparing.valid()) area->preparing.wait();
  if (area->master_written) make_text_again(*area);
  return area;
}

void AreasInFlight::fill() {
  while (window_.size() < window_size_ && read_ <= state_.area_count) {
    const std::string_view record = records_.record(read_);
    auto a = std::make_unique<AreaInFlight>(Area{read_, area_directory(record)});
    a->route = route_area(state_.config, read_, access_word(record));
    window_.push_back(std::move(a));
    ++read_;
  }
}

// Re-sorted areas in order after the one whose turn it is (which is worked
// on at once), while fewer than the run allows are ahead. An area is left
// to its turn when an earlier one not yet sorted lies in the same directory
// as the host knows it (whatever path leads there), since it sorts what
// that one leaves, or when its directory cannot be found now.
void AreasInFlight::prepare_ahead() {
  if (!tuning().ahead || state_.areas_ahead <= 0) return;
  // No two areas of one directory are in flight together: an area named
  // there that has not landed is earlier too.
  std::vector<FileId> earlier;
  for (const std::unique_ptr<AreaInFlight>& a : landing_) {
    if (a->directory) earlier.push_back(*a->directory);
  }
  std::size_t ahead = 0;
  for (const std::unique_ptr<AreaInFlight>& a : window_) ahead += a->preparing.valid() ? 1 : 0;
  bool in_turn = true;
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->route != AreaRoute::Resort) {
      in_turn = false;
      continue;
    }
    find_directory(*a);
    const bool clear =
        a->directory && std::find(earlier.begin(), earlier.end(), *a->directory) == earlier.end();
    if (a->directory) earlier.push_back(*a->directory);
    if (std::exchange(in_turn, false) || a->preparing.valid()) continue;
    if (ahead >= static_cast<std::size_t>(state_.areas_ahead)) break;
    if (!clear) continue;
    start_preparing(*a);
    ++ahead;
  }
}

// The texts of the areas from the one whose turn comes on, placed one after
// another from the master list's end, up to the first whose text is not
// made yet or that writes to the master list in its turn only (a copied
// CD-ROM listing): a preparing thread writes each there, before the areas
// waiting to be prepared.
void AreasInFlight::place_texts() {
  if (!tuning().write_ahead || !state_.master->started()) return;
  // The master list is opened for writes ahead once some text may be.
  const auto known = [](const AreaInFlight& a) {
    return a.preparing.valid() &&
           a.preparing.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           a.listing.ready && a.master_text;
  };
  std::uint64_t at = state_.master->length();
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->route == AreaRoute::Skip) continue;
    if (a->route == AreaRoute::Cdrom) {
      if (copies_cdrom_) return;
      continue;
    }
    if (!known(*a)) return;
    if (!a->written.placed()) {
      if (!state_.master->open_for_writes_ahead()) return;
      if (a->master_written) make_text_again(*a);
      if (!known(*a)) return;
      place(*a, at);
    }
    at = a->written.at() + a->master_length;
  }
}

void AreasInFlight::place(AreaInFlight& area, std::uint64_t at) {
  // Every text goes out by itself, on a preparing thread: the turn then only
  // steps over it, and the run's own thread, which every turn waits on, has
  // that much less to do.
  const std::shared_ptr<std::atomic<int>> state = area.written.place(at);
  std::string* const text = &*area.master_text;
  area.master_length = text->size();
  const MasterList* const master = state_.master.get();
  (void)workers_.run(
      [state, at, text, master] {
        WriteAhead::write_if_placed(*state, [&] {
          if (!master->write_ahead(at, *text)) return false;
          // At its place: only its length counts now.
          if (tuning().texts_let_go) std::string().swap(*text);
          return true;
        });
      },
      true);
}

// A text written ahead at a place given up, whose bytes went: made again
// from the new listing, which waits under its hidden name for its turn.
// Where it cannot be read, what was made ahead goes, and the area's turn
// sorts it itself.
void AreasInFlight::make_text_again(AreaInFlight& area) noexcept {
  area.master_written = false;
  try {
    area.master_text = state_.master->text_of(bytes_of(state_.channels, area.listing.hidden));
  } catch (...) {
    area.master_text.reset();
    state_.resort->drop(area.listing);
  }
}

std::shared_ptr<std::atomic<int>> WriteAhead::place(std::uint64_t at) {
  (void)settle();
  at_ = at;
  state_ = std::make_shared<std::atomic<int>>(Placed);
  return state_;
}

bool WriteAhead::settle() noexcept {
  if (!state_) return false;
  int was = Placed;
  if (state_->compare_exchange_strong(was, CalledOff)) return false;
  while (was == Writing) {
    state_->wait(Writing);
    was = state_->load();
  }
  return was == Done;
}

bool WriteAhead::forget() noexcept {
  const bool written = settle();
  state_.reset();
  return written;
}

void AreasInFlight::forget_places() noexcept {
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->written.forget() && tuning().texts_let_go) a->master_written = true;
  }
}

void AreasInFlight::find_directory(AreaInFlight& area) {
  if (area.directory_known || area.route != AreaRoute::Resort) return;
  area.directory = state_.resort->listing_directory(area.area());
  area.directory_known = true;
}

void AreasInFlight::land_before(AreaInFlight& area) {
  if (landing_.empty() || area.route == AreaRoute::Skip) return;
  if (area.route == AreaRoute::Cdrom) {
    // Its copy goes out as its turn makes it: every area before has landed.
    if (copies_cdrom_) land_all();
    return;
  }
  find_directory(area);
  // The last area named in its directory, or in one it may be (its own
  // cannot be found now, or that area's could not be).
  std::size_t through = 0;
  for (std::size_t k = 0; k < landing_.size(); ++k) {
    const std::optional<FileId>& named = landing_[k]->directory;
    if (!area.directory || !named || *named == *area.directory) through = k + 1;
  }
  while (through-- > 0) land_first();
}

void AreasInFlight::named(std::unique_ptr<AreaInFlight> area, std::function<void()> flush) {
  // Without the landing, each area waits for its flush in its turn.
  const auto most = static_cast<std::size_t>(tuning().landing ? state_.areas_landing : 0);
  if (most == 0 || (window_.empty() && read_ > state_.area_count)) {
    // An area that lands at once, as the walk's last does, has its flush
    // made here, with no thread to start or wake for it.
    std::packaged_task<void()> task(std::move(flush));
    area->durable = task.get_future();
    task();
  } else {
    area->durable = workers_.run(std::move(flush), true);
  }
  landing_.push_back(std::move(area));
  const auto over = [](const AreaInFlight& a) {
    return a.durable.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  while (!landing_.empty() && (landing_.size() > most || over(*landing_.front()))) {
    land_first();
  }
}

void AreasInFlight::land_all() {
  while (!landing_.empty()) land_first();
}

void AreasInFlight::land_first() {
  std::unique_ptr<AreaInFlight> a = std::move(landing_.front());
  landing_.pop_front();
  if (const std::exception_ptr failure = land(*a)) {
    // Its naming may not be on disk: what it printed of its turn is shown,
    // not that it is done, and it is put back with the failure.
    state_.area_in_turn = a->area().number;
    show_lines(*a->lines);
    state_.cut_short.push_back(std::make_unique<AreaListing>(std::move(a->listing)));
    std::rethrow_exception(failure);
  }
}

std::exception_ptr AreasInFlight::land(AreaInFlight& a) noexcept {
  try {
    a.durable.get();
    state_.resort->landed(a.listing);
    show_lines(*a.lines);
    show_lines(*a.done);
  } catch (...) {
    return std::current_exception();
  }
  state_.entries_written += a.entries;
  state_.lines_taken_in += a.lines_taken_in;
  ++state_.areas_resorted;
  return nullptr;
}

void AreasInFlight::land_at_stop() noexcept {
  try {
    std::vector<std::unique_ptr<AreaListing>> cut_short;
    while (!landing_.empty()) {
      std::unique_ptr<AreaInFlight> a = std::move(landing_.front());
      landing_.pop_front();
      if (land(*a)) {
        show_lines(*a->lines);
        cut_short.push_back(std::make_unique<AreaListing>(std::move(a->listing)));
      }
    }
    // Named before the area the stop cut short, they are put back before it.
    state_.cut_short.insert(state_.cut_short.begin(),
                            std::make_move_iterator(cut_short.begin()),
                            std::make_move_iterator(cut_short.end()));
  } catch (...) {
    // An area not handed on keeps its slot of the record: the next run
    // makes it whole.
  }
}

void AreasInFlight::show_lines(Console& lines) const { show_deferred(lines, state_.console); }

void AreasInFlight::start_preparing(AreaInFlight& area) {
  AreaInFlight* const a = &area;
  ListingResort* const resort = state_.resort.get();
  const MasterList* const master = state_.master.get();
  a->preparing = workers_.run([a, resort, master] {
    resort->prepare(a->listing);
    if (!a->listing.ready) return;
    try {
      a->master_text = master->text_of(a->listing.sorted);
      // The text is all the turn needs of the bytes, as a rule: they go.
      std::string().swap(a->listing.sorted);
      a->listing.sorted_let_go = true;
    } catch (...) {
      // Made in the turn, which meets whatever this met.
    }
  });
}

}  // namespace listomat

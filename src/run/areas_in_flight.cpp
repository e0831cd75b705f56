#include "run/areas_in_flight.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "io/tuning.h"
#include "master/cdrom_case.h"
#include "master/master_list.h"
#include "resort/listing_resort.h"

namespace listomat {

AreasInFlight::AreasInFlight(RunState& state)
    : state_(state),
      copies_cdrom_(upper_case_cdrom(state.config.cdrom_directory) != "NONE"),
      records_(state.channels),
      workers_(tuning().ahead ? state.preparing_threads : 0) {}

AreasInFlight::~AreasInFlight() {
  forget_places();
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->preparing.valid()) a->preparing.wait();
    state_.resort->drop(a->listing);
  }
}

std::unique_ptr<AreaInFlight> AreasInFlight::next() {
  fill();
  prepare_ahead();
  place_texts();
  std::unique_ptr<AreaInFlight> area = std::move(window_.front());
  window_.pop_front();
  if (area->preparing.valid()) area->preparing.wait();
  return area;
}

void AreasInFlight::fill() {
  while (window_.size() < kWindow && read_ <= state_.area_count) {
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
  std::vector<FileId> earlier;
  std::size_t ahead = 0;
  for (const std::unique_ptr<AreaInFlight>& a : window_) ahead += a->preparing.valid() ? 1 : 0;
  bool in_turn = true;
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->route != AreaRoute::Resort) {
      in_turn = false;
      continue;
    }
    if (!a->directory_known) {
      a->directory = state_.resort->listing_directory(a->area());
      a->directory_known = true;
    }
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
      place(*a, at);
    }
    at = a->written.at() + a->master_text->size();
  }
}

void AreasInFlight::place(AreaInFlight& area, std::uint64_t at) {
  // Every text goes out by itself, on a preparing thread: the turn then only
  // steps over it, and the run's own thread, which every turn waits on, has
  // that much less to do.
  const std::shared_ptr<std::atomic<int>> state = area.written.place(at);
  const std::string* const text = &*area.master_text;
  const MasterList* const master = state_.master.get();
  (void)workers_.run(
      [state, at, text, master] {
        WriteAhead::write_if_placed(*state, [&] { return master->write_ahead(at, *text); });
      },
      true);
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

void WriteAhead::forget() noexcept {
  (void)settle();
  state_.reset();
}

void AreasInFlight::forget_places() noexcept {
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    a->written.forget();
  }
}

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

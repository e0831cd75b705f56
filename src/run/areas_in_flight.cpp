#include "run/areas_in_flight.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "io/tuning.h"
#include "master/master_list.h"
#include "resort/listing_resort.h"

namespace listomat {

AreasInFlight::AreasInFlight(RunState& state)
    : state_(state),
      records_(state.channels),
      workers_(tuning().ahead ? state.preparing_threads : 0) {}

AreasInFlight::~AreasInFlight() {
  for (const std::unique_ptr<AreaInFlight>& a : window_) {
    if (a->preparing.valid()) a->preparing.wait();
    if (a->prepared) state_.resort->drop(*a->prepared);
  }
}

std::unique_ptr<AreaInFlight> AreasInFlight::next() {
  fill();
  prepare_ahead();
  std::unique_ptr<AreaInFlight> area = std::move(window_.front());
  window_.pop_front();
  if (area->preparing.valid()) area->preparing.wait();
  return area;
}

void AreasInFlight::fill() {
  while (window_.size() < kWindow && read_ <= state_.area_count) {
    const std::string_view record = records_.record(read_);
    auto a = std::make_unique<AreaInFlight>();
    a->area = Area{read_, area_directory(record)};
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
      a->directory = state_.resort->listing_directory(a->area);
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

void AreasInFlight::start_preparing(AreaInFlight& area) {
  AreaInFlight* const a = &area;
  ListingResort* const resort = state_.resort.get();
  const MasterList* const master = state_.master.get();
  a->preparing = workers_.run([a, resort, master] {
    a->prepared = resort->prepare(a->area);
    if (!a->prepared->ready) return;
    try {
      a->master_text = master->text_of(a->prepared->bytes);
    } catch (...) {
      // Made in the turn, which meets whatever this met.
    }
  });
}

}  // namespace listomat

// The areas of the walk from the one whose turn it is on, read from the area
// file ahead of their turn, and what is made for the re-sorted ones ahead on
// the preparing threads: the listing sorted (the re-sort stage's prepare)
// and the master list's text of the new listing (the master stage's
// text_of). One object per area holds all of it, owned here until the
// area's turn takes it, so the walk reads as a plain loop over the areas.
//
// Used from the run's thread only. An area's preparing task, on a preparing
// thread, writes only the object it was handed, which the run's thread
// reads again only once the task's future is ready.
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "board/area_record.h"
#include "io/file_system.h"
#include "resort/prepared_listing.h"
#include "run/area_file.h"
#include "run/area_route.h"
#include "run/area_workers.h"
#include "run/run_state.h"

namespace listomat {

struct AreaInFlight {
  Area area;
  AreaRoute route = AreaRoute::Skip;
  bool directory_known = false;
  std::optional<FileId> directory;  // where a re-sorted area's listing lies
  std::future<void> preparing;      // valid once its preparing has started
  std::unique_ptr<PreparedListing> prepared;
  std::optional<std::string> master_text;  // made from the prepared listing
};

class AreasInFlight {
 public:
  explicit AreasInFlight(RunState& state);
  // Waits for every preparing still going, and lets go of what was made for
  // the areas whose turn never came (at a stop), so each is as it was.
  ~AreasInFlight();
  AreasInFlight(const AreasInFlight&) = delete;
  AreasInFlight& operator=(const AreasInFlight&) = delete;

  // The next area in order, its preparing over if it had one; the re-sorted
  // ones after it are prepared ahead as far as the run allows.
  std::unique_ptr<AreaInFlight> next();

 private:
  void fill();
  void prepare_ahead();
  void start_preparing(AreaInFlight& area);

  // Records read ahead: enough to find the next areas to prepare.
  static constexpr std::size_t kWindow = 16;

  RunState& state_;
  AreaRecords records_;
  AreaWorkers workers_;
  std::deque<std::unique_ptr<AreaInFlight>> window_;
  long read_ = 1;  // the next record to read
};

}  // namespace listomat

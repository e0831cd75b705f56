// The in-progress record LISTOMAT.RUN in the base directory: from just before
// an area's listing moves aside until the area is finished, it names the area
// and the files involved (see area_record.h), on disk before the move. A run
// killed or cut off in that window leaves the record, and the next run makes
// the area's listing whole before its walk. The put-back that does so is also
// what a stop runs for the area in progress.
#pragma once

#include <string>

#include "board/area_names.h"
#include "resort/progress_slot.h"
#include "run/run_state.h"

namespace listomat {

// Writes the record for the area in progress, on disk before it returns.
void write_progress_record(RunState& state, const ProgressSlot& record);
// Empties the record once the area is finished.
void clear_progress_record(RunState& state);
// Removes the record's file at the end of the run.
void remove_progress_record(RunState& state);
// At start-up: makes whole every area that a record left by an interrupted
// run names, then removes the record. When a listing cannot be made whole
// the record stays and the run ends with the failure report.
void recover_interrupted_areas(RunState& state);

// Makes the area's listing whole: SFFILES.BBS holds what FILE_LST.OLD held
// when the area was cut short, together with every line uploaded meanwhile
// (an upload that arrived under the listing's name, and the uploads set
// aside). The sorted listing, once it has its name, is whole as it stands;
// so is a listing that never moved. The area's temporary files are removed.
// Never throws.
struct PutBack {
  bool whole = false;  // the listing is whole under its name, on disk
  bool acted = false;  // something was put back or taken in
  std::string line;    // what was done, for the screen
};
// When it writes a new listing from the old one and the uploads, the record
// learns that file first (in `record` and on disk).
PutBack put_back_listing(RunState& state, const AreaNames& names, ProgressSlot& record) noexcept;

}  // namespace listomat

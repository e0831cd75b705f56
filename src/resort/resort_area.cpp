#include "resort/resort_area.h"

#include "resort/chunk_merge.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
#include "resort/progress_record.h"
#include "resort/swap_in.h"
#include "resort/write_back.h"
#include "run/area_file.h"

namespace listomat {

void resort_area(RunState& state) {
  const AreaNames names(area_directory(state.area_record));
  swap_in(state, names);
  EntryTable table(entry_store_for(state, names.directory));
  load_listing(state, table);
  if (state.spill_count == 0) {
    sort_and_write_back(state, table);
  } else {
    merge_chunks(state, names);
  }
}

void restore_area_in_progress(RunState& state) noexcept {
  Channels& ch = state.channels;
  if (state.in_progress) {
    const AreaNames names(state.in_progress->directory);
    state.in_progress.reset();
    for (int c : {kListingChannel, kBackupChannel, kChunk1Channel, kChunk2Channel,
                  kRepassChannel}) {
      ch.discard(c);
    }
    const std::string line = put_back_listing(state, names, true);
    try {
      state.console.print(line);
    } catch (...) {
    }
  }
  if (state.progress_recorded) {
    try {
      ch.file_system().remove(ch.normalise(state.progress_record()));
    } catch (const DosError&) {
      // The next run finds the record and checks the area again.
    }
    state.progress_recorded = false;
  }
}

}  // namespace listomat

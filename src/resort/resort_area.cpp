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
  bool listing_whole = true;
  if (state.in_progress) {
    const AreaNames names(state.in_progress->directory);
    state.in_progress.reset();
    for (int c : {kListingChannel, kBackupChannel, kChunk1Channel, kChunk2Channel,
                  kRepassChannel, kProgressChannel}) {
      ch.discard(c);
    }
    const PutBack put_back = put_back_listing(state, names, true);
    listing_whole = put_back.whole;
    try {
      state.console.print(put_back.line);
    } catch (...) {
    }
  }
  // The record goes once the listing is whole again; when the put-back
  // failed, it stays, so the next run tries once more. A record this run did
  // not write belongs to another run, or to an interrupted one that the next
  // run must still recover: it is never touched.
  if (listing_whole && state.record_written) {
    ch.discard(kProgressChannel);
    try {
      const std::string record = ch.normalise(state.progress_record());
      if (ch.file_system().exists(record)) ch.file_system().remove(record);
    } catch (const DosError&) {
      // The next run finds the record and checks the area again.
    }
  }
  state.progress_recorded = false;
}

}  // namespace listomat

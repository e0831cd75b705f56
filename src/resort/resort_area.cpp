#include "resort/resort_area.h"

#include "resort/chunk_merge.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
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
  if (!state.in_progress) return;
  const AreaNames names(state.in_progress->directory);
  state.in_progress.reset();
  Channels& ch = state.channels;
  for (int c : {kListingChannel, kBackupChannel, kChunk1Channel, kChunk2Channel, kRepassChannel}) {
    ch.discard(c);
  }
  // Straight to the file system: the put-back must run even after an interrupt.
  FileSystem& fs = ch.file_system();
  std::string line;
  try {
    fs.link(ch.normalise(names.backup), ch.normalise(names.listing));
    line = "Restored " + names.listing + " from " + names.backup + ".";
  } catch (const DosError& error) {
    line = "Could not restore " + names.listing + " (" + error.describe() +
           "): the listing is in " + names.backup + ".";
  }
  for (const std::string& temporary : {names.repass, state.chunk_file(1), state.chunk_file(2)}) {
    try {
      std::string path = ch.normalise(temporary);
      if (fs.exists(path)) fs.remove(path);
    } catch (const DosError&) {
      // A leftover temporary is replaced or refused by name at the next run.
    }
  }
  try {
    state.console.print(line);
  } catch (...) {
  }
}

}  // namespace listomat

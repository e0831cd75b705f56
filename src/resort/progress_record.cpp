#include "resort/progress_record.h"

#include "io/number_text.h"

namespace listomat {

void write_progress_record(RunState& state, const AreaNames& names) {
  Channels& ch = state.channels;
  ch.open(kProgressChannel, state.progress_record(), OpenMode::Write);
  ch.write_line(kProgressChannel, number_digits(static_cast<double>(state.area)));
  ch.write_line(kProgressChannel, names.directory);
  ch.close(kProgressChannel);
  state.progress_recorded = true;
}

void clear_progress_record(RunState& state) {
  if (!state.progress_recorded) return;
  state.channels.remove(state.progress_record());
  state.progress_recorded = false;
}

std::string put_back_listing(RunState& state, const AreaNames& names, bool always) noexcept {
  Channels& ch = state.channels;
  // Straight to the file system: the put-back must run even after an interrupt.
  FileSystem& fs = ch.file_system();
  std::string line;
  try {
    const std::string listing = ch.normalise(names.listing);
    if (always || !fs.exists(listing)) {
      fs.link(ch.normalise(names.backup), listing);
      line = "Restored " + names.listing + " from " + names.backup + ".";
    } else {
      line = names.listing + " is whole.";
    }
  } catch (const DosError& error) {
    line = "Could not restore " + names.listing + " (" + error.describe() +
           "): the listing is in " + names.backup + ".";
  }
  for (const std::string& temporary : {names.repass, state.chunk_file(1), state.chunk_file(2)}) {
    try {
      const std::string path = ch.normalise(temporary);
      if (fs.exists(path)) fs.remove(path);
    } catch (const DosError&) {
      // A leftover temporary is replaced, or refused by name, at the next run.
    }
  }
  return line;
}

void recover_interrupted_area(RunState& state) {
  Channels& ch = state.channels;
  const std::string record = state.progress_record();
  if (!ch.exists(record)) return;
  ch.open(kProgressChannel, record, OpenMode::Read);
  const std::string area = ch.at_end(kProgressChannel) ? "" : ch.read_line(kProgressChannel);
  const std::string directory =
      ch.at_end(kProgressChannel) ? "" : ch.read_line(kProgressChannel);
  ch.close(kProgressChannel);
  if (!area.empty() && !directory.empty()) {
    const AreaNames names(directory);
    state.console.print("Recovering File Area " + area + " from an interrupted run: " +
                        put_back_listing(state, names, false));
  }
  ch.remove(record);
}

}  // namespace listomat

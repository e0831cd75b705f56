#include "resort/progress_record.h"

#include "io/number_text.h"

namespace listomat {

namespace {

// The record is a fixed 128 bytes, its text padded with Ctrl-Z (where the
// data ends), so a rewrite in place never changes the file's size and one
// data flush puts it on disk. All Ctrl-Z is the emptied record.
constexpr std::size_t kRecordSize = 128;

std::string record_bytes(std::string text) {
  if (text.size() > kRecordSize) text.resize(kRecordSize);  // a directory is at most 60
  text.resize(kRecordSize, '\x1a');
  return text;
}

}  // namespace

void write_progress_record(RunState& state, const AreaNames& names) {
  Channels& ch = state.channels;
  const std::string bytes = record_bytes(number_digits(static_cast<double>(state.area)) +
                                         "\r\n" + names.directory + "\r\n");
  if (!ch.is_open(kProgressChannel)) {
    // The first record of the run: written and closed, which flushes the
    // file and its directory entry; then kept open for rewrites in place.
    ch.open(kProgressChannel, state.progress_record(), OpenMode::Record, kRecordSize);
    state.record_written = true;  // from here the file is this run's
    ch.write_at(kProgressChannel, 0, bytes, true);
    ch.close(kProgressChannel);
    ch.open(kProgressChannel, state.progress_record(), OpenMode::Record, kRecordSize);
  } else {
    ch.write_at(kProgressChannel, 0, bytes, true);
  }
  state.progress_recorded = true;
}

void clear_progress_record(RunState& state) {
  if (!state.progress_recorded) return;
  // Emptied without a flush: a record that outlives a power cut names a
  // finished area, whose listing the next run finds whole.
  state.channels.write_at(kProgressChannel, 0, record_bytes(""), false);
  state.progress_recorded = false;
}

void remove_progress_record(RunState& state) {
  if (state.channels.is_open(kProgressChannel)) state.channels.close(kProgressChannel);
  if (state.channels.exists(state.progress_record())) {
    state.channels.remove(state.progress_record());
  }
}

PutBack put_back_listing(RunState& state, const AreaNames& names, bool always) noexcept {
  Channels& ch = state.channels;
  // Straight to the file system: the put-back must run even after an interrupt.
  FileSystem& fs = ch.file_system();
  PutBack result;
  try {
    const std::string listing = ch.normalise(names.listing);
    if (always || !fs.exists(listing)) {
      fs.link(ch.normalise(names.backup), listing);
      result.line = "Restored " + names.listing + " from " + names.backup + ".";
    } else {
      result.line = names.listing + " is whole.";
    }
    result.whole = true;
  } catch (const DosError& error) {
    result.line = "Could not restore " + names.listing + " (" + error.describe() +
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
  return result;
}

void recover_interrupted_area(RunState& state) {
  Channels& ch = state.channels;
  const std::string record = state.progress_record();
  if (!ch.exists(record)) return;
  ch.open(kProgressChannel, record, OpenMode::Read);
  // An emptied record names no area.
  const std::string area = ch.at_end(kProgressChannel) ? "" : ch.read_line(kProgressChannel);
  const std::string directory =
      ch.at_end(kProgressChannel) ? "" : ch.read_line(kProgressChannel);
  ch.close(kProgressChannel);
  if (!area.empty() && !directory.empty()) {
    const AreaNames names(directory);
    const PutBack put_back = put_back_listing(state, names, false);
    state.console.print("Recovering File Area " + area + " from an interrupted run: " +
                        put_back.line);
    // Without its listing the area cannot be sorted: the run ends here, and
    // the record stays for the next one.
    if (!put_back.whole) {
      throw DosError(DosFailure::FileNotFound, "restore " + names.listing + " from " + names.backup);
    }
  }
  ch.remove(record);
}

}  // namespace listomat

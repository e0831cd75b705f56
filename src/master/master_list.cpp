#include "master/master_list.h"

#include "io/number_text.h"
#include "io/stop.h"
#include "master/entry_layout.h"
#include "resort/long_entry.h"
#include "run/area_file.h"
#include "run/run_sequence.h"

namespace listomat {

namespace {

constexpr int kListing = 3;
constexpr int kMaster = 10;
constexpr int kHeader = 11;

}  // namespace

void start_master_list(RunState& state) {
  if (state.master_started) return;
  Channels& ch = state.channels;
  try {
    ch.open(kHeader, state.config.master_header_file, OpenMode::Read);
    ch.open(kMaster, state.config.master_list_path, OpenMode::Write);
    ch.write_line(kMaster, spaces(19) + kAttributionLine);
    ch.write_line(kMaster, spaces(13) + kVersionLine);
    ch.write_line(kMaster, "");
    while (!ch.at_end(kHeader)) ch.write_line(kMaster, ch.read_line(kHeader));
    ch.close(kMaster);
    ch.close(kHeader);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw Stop(StopKind::MissingInformation, {}, error);
  }
  state.master_started = true;
}

void append_area_to_master(RunState& state) {
  Channels& ch = state.channels;
  const std::string area = number_text(static_cast<double>(state.area));
  state.console.print("Merging file record:" + area + "into " + state.config.master_list_path + ".");
  ++state.merged_areas;
  start_master_list(state);
  try {
    ch.open(kListing, area_directory(state.area_record) + "SFFILES.BBS", OpenMode::Read);
    ch.open(kMaster, state.config.master_list_path, OpenMode::Append);
    const long headers = state.config.header_lines();
    for (long i = 1; i <= headers; ++i) ch.write_line(kMaster, ch.read_line(kListing));
    while (!ch.at_end(kListing)) {
      const std::string line = ch.read_line(kListing);
      // A line without markers is one piece: written as it stands.
      if (line.find(kMarker) == std::string::npos) {
        ch.write_line(kMaster, line);
        continue;
      }
      for (const std::string& piece : lay_out_entry(line)) ch.write_line(kMaster, piece);
    }
    ch.close(kListing);
    ch.close(kMaster);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw Stop(StopKind::MergeFailed, {}, error);
  }
  state.console.print("File Area:" + area + " Merging DONE!");
}

}  // namespace listomat

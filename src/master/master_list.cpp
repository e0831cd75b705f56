#include "master/master_list.h"

#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "board/titles.h"
#include "io/number_text.h"
#include "master/entry_layout.h"
#include "run/area_file.h"

namespace listomat {

void start_master_list(RunState& state) {
  if (state.master_started) return;
  Channels& ch = state.channels;
  failures_make_stop(StopKind::MissingInformation, [&] {
    ch.open(channel::kMasterHeader, state.config.master_header_file, ChannelMode::Read);
    ch.open(channel::kMaster, state.config.master_list_path, ChannelMode::Write);
    ch.write_line(channel::kMaster, spaces(19) + kAttributionLine);
    ch.write_line(channel::kMaster, spaces(13) + kVersionLine);
    ch.write_line(channel::kMaster, "");
    while (!ch.at_end(channel::kMasterHeader)) {
      ch.write_line(channel::kMaster, ch.read_line(channel::kMasterHeader));
    }
    ch.close(channel::kMasterHeader);
  });
  state.master_started = true;
}

void append_area_to_master(RunState& state) {
  Channels& ch = state.channels;
  const std::string area = number_text(static_cast<double>(state.area));
  state.console.print("Merging file record:" + area + "into " + state.config.master_list_path + ".");
  start_master_list(state);
  failures_make_stop(StopKind::MergeFailed, [&] {
    ch.open(channel::kListing, area_directory(state.area_record) + "SFFILES.BBS",
            ChannelMode::Read);
    const long headers = state.config.header_lines();
    for (long i = 1; i <= headers && !ch.at_end(channel::kListing); ++i) {
      ch.write_line(channel::kMaster, ch.read_line(channel::kListing));
    }
    while (!ch.at_end(channel::kListing)) {
      const std::string line = ch.read_line(channel::kListing);
      // A line without markers is one piece: written as it stands.
      if (line.find(kMarker) == std::string::npos) {
        ch.write_line(channel::kMaster, line);
        continue;
      }
      for (const std::string& piece : lay_out_entry(line)) ch.write_line(channel::kMaster, piece);
    }
    ch.close(channel::kListing);
  });
  state.console.print("File Area:" + area + " Merging DONE!");
}

void finish_master_list(RunState& state) {
  if (!state.master_started) return;
  failures_make_stop(StopKind::MergeFailed, [&] { state.channels.close(channel::kMaster); });
  state.master_started = false;
}

}  // namespace listomat

#include "run/area_file.h"

#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/channels.h"

namespace listomat {

long open_area_file(Channels& channels, std::string_view data_directory) {
  const std::string path = area_file_path(data_directory);
  // A missing area file is never made: an empty one would have the run end
  // as if it had done its work, night after night.
  bool missing = false;
  try {
    missing = !channels.stat(path).exists;
  } catch (const DosError& error) {
    if (error.failure() != DosFailure::PathNotFound) throw;
    missing = true;
  }
  if (missing) {
    throw Stop(StopKind::NoAreaFile)
        .with_detail("The area file " + channels.normalise(path) + " is missing.")
        .with_hint(no_backslash_hint(4, "the data directory", data_directory));
  }
  channels.open(channel::kAreaFile, path, ChannelMode::Record, kAreaRecordLength);
  // A part record at the end of the file is no area.
  return static_cast<long>(channels.length(channel::kAreaFile) / kAreaRecordLength);
}

std::string_view AreaRecords::record(long area) {
  if (area != read_) {
    record_ = channels_.read_records(channel::kAreaFile, static_cast<std::uint64_t>(area), 1);
    read_ = area;
  }
  return record_;
}

}  // namespace listomat

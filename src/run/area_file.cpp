#include "run/area_file.h"

#include <algorithm>

#include "board/channel_numbers.h"
#include "io/channels.h"
#include "io/stop.h"

namespace listomat {

namespace {

constexpr std::size_t kDirectoryLengthOffset = 43;
constexpr std::size_t kDirectoryTextOffset = 44;
constexpr std::size_t kDirectoryTextSize = 60;

// A byte of the record; a record cut short reads as zero bytes beyond its end.
unsigned char record_byte(std::string_view record, std::size_t offset) {
  return offset < record.size() ? static_cast<unsigned char>(record[offset]) : 0;
}

}  // namespace

long open_area_file(Channels& channels, std::string_view data_directory) {
  std::string path(data_directory);
  path += "SFFAREA.DAT";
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
        .with_detail("The area file " + channels.normalise(path) + " is missing.");
  }
  channels.open(channel::kAreaFile, path, ChannelMode::Record, kAreaRecordLength);
  // A part record at the end of the file is no area.
  return static_cast<long>(channels.length(channel::kAreaFile) / kAreaRecordLength);
}

std::string read_area_record(Channels& channels, long area) {
  return channels.read_record(channel::kAreaFile, static_cast<std::uint64_t>(area));
}

std::int16_t access_word(std::string_view record) {
  const unsigned word = record_byte(record, 0) | (record_byte(record, 1) << 8);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
}

std::string area_directory(std::string_view record) {
  const std::size_t length =
      std::min<std::size_t>(record_byte(record, kDirectoryLengthOffset), kDirectoryTextSize);
  std::string directory;
  directory.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    directory += static_cast<char>(record_byte(record, kDirectoryTextOffset + i));
  }
  return directory;
}

}  // namespace listomat

#include "run/area_file.h"

#include <algorithm>

#include "io/channels.h"
#include "io/file_system.h"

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
  channels.open(kAreaFileChannel, path, OpenMode::Record, kAreaRecordLength);
  // A part record at the end of the file is no area.
  return static_cast<long>(channels.length(kAreaFileChannel) / kAreaRecordLength);
}

std::string read_area_record(Channels& channels, long area) {
  return channels.read_record(kAreaFileChannel, static_cast<std::uint64_t>(area));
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

// An area of the board: its record in the area file SFFAREA.DAT (256 bytes,
// of which this system reads the access word and the area's directory) and
// the area as the run hands it to the steps, its number and directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace listomat {

constexpr std::size_t kAreaRecordLength = 256;
constexpr std::size_t kAccessWordOffset = 0;       // signed 16 bits, little-endian
constexpr std::size_t kDirectoryLengthOffset = 43;  // one byte
constexpr std::size_t kDirectoryTextOffset = 44;
constexpr std::size_t kDirectoryTextSize = 60;

// The signed little-endian access word at offset 0.
std::int16_t access_word(std::string_view record);

// The area directory: the first `length` (byte 43, at most 60) characters of
// the directory text at offset 44. A record cut short reads as zero bytes
// beyond its end.
std::string area_directory(std::string_view record);

// The area file in the configuration's data directory (which ends with a
// backslash or is empty).
std::string area_file_path(std::string_view data_directory);
// A CD-ROM area's ready-made listing in the CD-ROM directory: "SFFILES."
// and the area's number.
std::string cdrom_listing_path(std::string_view cdrom_directory, long area);

// For a file named from a configuration item's prefix that was not found:
// when the prefix ends with no backslash, the name was joined to it without
// one, and this says so ("configuration item 4, the data directory C:\BBS,
// ends without a backslash"); else empty.
std::string no_backslash_hint(int item, std::string_view what, std::string_view prefix);

// An area as the steps of the run work on it.
struct Area {
  long number = 0;
  std::string directory;  // as the record gives it, e.g. "C:\FILES\UTIL\" or ""
};

}  // namespace listomat

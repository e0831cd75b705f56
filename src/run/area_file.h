// The board's area file SFFAREA.DAT: 256-byte records, one per file area,
// read only. Gives the area count and, from a record, the access word and the
// area's directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace listomat {

class Channels;

constexpr std::size_t kAreaRecordLength = 256;

// Opens data_directory + "SFFAREA.DAT" for record access on channel 2 and
// returns the number of whole records. A missing file is the no-area-file
// stop, naming the file.
long open_area_file(Channels& channels, std::string_view data_directory);

// Record `area` (from 1); past the end of the file it is all zero bytes.
std::string read_area_record(Channels& channels, long area);

// The signed little-endian access word at offset 0.
std::int16_t access_word(std::string_view record);

// The area directory: the first `length` (byte 43, at most 60) characters of
// the directory text at offset 44.
std::string area_directory(std::string_view record);

}  // namespace listomat

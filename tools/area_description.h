// The operator's text description of the board's file areas, one area a
// line ("10 C:\FILES\UTIL\"), and the 256-byte records of SFFAREA.DAT made
// from it. Only the access word and the directory are filled in; every other
// byte of a record is zero.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/area_record.h"

namespace listomat::tools {

// The record's layout is the board's own, the one the program reads.
constexpr std::size_t kRecordLength = kAreaRecordLength;
constexpr std::size_t kDirectoryOffset = kDirectoryTextOffset;
constexpr std::size_t kMaxDirectory = kDirectoryTextSize;

struct AreaLine {
  std::int16_t access_word = 0;
  std::string directory;  // bytes as written, e.g. C:\FILES\UTIL\ .
};

// A line that cannot become an area record; the message names the line.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the description: blank lines and lines whose first non-blank
// character is '#' are ignored; LF and CR LF line ends are both taken.
// Throws DescriptionError at the first bad line.
std::vector<AreaLine> parse_area_description(std::string_view text);

// One record per area, in order.
std::string area_file_bytes(const std::vector<AreaLine>& areas);

}  // namespace listomat::tools

// The run's configuration: twelve free-format items read from the file named
// on the command line. The field reader is a pure function over the file's
// bytes; reading the file itself goes through a channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace listomat {

class Channels;

struct Configuration {
  std::string reserved_text_1;     // 1: read and not used
  std::string reserved_text_2;     // 2: read and not used
  std::int32_t reserved_number{};  // 3: read and not used
  std::string data_directory;      // 4: prefix of SFFAREA.DAT
  float skip_level{};              // 5: access word >= this: area skipped
  float first_cdrom_area{};        // 6
  float last_cdrom_area{};         // 7
  std::string cdrom_directory;     // 8: prefix of the CD-ROM listings, or NONE
  float header_line_count{};       // 9: header lines at the top of a listing
  std::string master_header_file;  // 10
  std::string master_list_path;    // 11
  std::string backup_policy;       // 12: exactly "NO" forbids replacing FILE_LST.OLD

  // The number of header lines: the largest whole number not above item 9, or 0.
  long header_lines() const;
};

// Reads the twelve items from the bytes of a configuration file (the data up
// to a Ctrl-Z). Throws DosError "Input past end of file" when the data ends
// before the twelfth item, "Overflow" for a number too large for its item.
Configuration parse_configuration(std::string_view data);

// Opens `path` on channel 1, reads the items, closes the channel. A file
// that is not there is the missing-configuration stop.
Configuration read_configuration(Channels& channels, std::string_view path);

// The value of a number field, e.g. "12abc" gives 12, "&H1F" 31, "x" 0.
// Throws DosError "Overflow" when it does not fit a single-precision number.
double number_field_value(std::string_view field);

}  // namespace listomat

/*
 * Picks the access word and the directory out of a raw area record and joins the names of the area
 * file and of CD-ROM listings to their directories; both record readers fetch through
 * record_byte(), which keeps a short record from being read past its end.
 */
#include "board/area_record.h"

#include <algorithm>

#include "io/number_text.h"

namespace listomat {

namespace {

unsigned char record_byte(std::string_view record, std::size_t offset) {
  return offset < record.size() ? static_cast<unsigned char>(record[offset]) : 0;
}

}  // namespace

std::int16_t access_word(std::string_view record) {
  // Low byte first: bytes FE FF make 65534, which the casts through 16 bits turn into -2.
  const unsigned word = record_byte(record, kAccessWordOffset) |
                        (record_byte(record, kAccessWordOffset + 1) << 8);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
}

std::string area_directory(std::string_view record) {
  // The length byte can say up to 255; held to 60, the last byte read is at offset 103.
  const std::size_t length =
      std::min<std::size_t>(record_byte(record, kDirectoryLengthOffset), kDirectoryTextSize);
  std::string directory;
  directory.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    directory += static_cast<char>(record_byte(record, kDirectoryTextOffset + i));
  }
  return directory;
}

std::string area_file_path(std::string_view data_directory) {
  return std::string(data_directory) + "SFFAREA.DAT";
}

std::string cdrom_listing_path(std::string_view cdrom_directory, long area) {
  return std::string(cdrom_directory) + "SFFILES." + number_digits(static_cast<double>(area));
}

std::string no_backslash_hint(int item, std::string_view what, std::string_view prefix) {
  // A forward slash passes too, and an empty prefix gets no hint.
  if (prefix.empty() || prefix.back() == '\\' || prefix.back() == '/') return {};
  return "configuration item " + std::to_string(item) + ", " + std::string(what) + " " +
         std::string(prefix) + ", ends without a backslash";
}

}  // namespace listomat

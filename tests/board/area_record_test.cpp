/*
 * Checks how two fields are read from the board's 256-byte area record: a signed 16-bit word at
 * byte 0, and a directory stored as a length byte at 43 with its text from 44 on. Both tests build
 * raw records, whole or cut short, and run a table of cases over them.
 */
#include "board/area_record.h"

#include <gtest/gtest.h>

#include <string>

namespace listomat {
namespace {

// A 256-byte area record with `bytes` placed at `offset`, the rest zero.
std::string record_with(std::size_t offset, const std::string& bytes) {
  std::string record(kAreaRecordLength, '\0');
  // Replacing exactly as many bytes as are put in keeps the record at its full length, provided
  // offset plus size stays within it.
  record.replace(offset, bytes.size(), bytes);
  return record;
}

TEST(AreaRecord, AccessWordIsSignedLittleEndian) {
  struct Case {
    const char* name;
    std::string record;
    std::int16_t want;
  };
  // Strings holding a zero byte state their length, since a plain literal would end there. A byte
  // missing from a short record counts as zero.
  const Case cases[] = {
      {"0xFFFF is -1", record_with(0, "\xFF\xFF"), -1},
      {"low byte first", record_with(0, std::string("\x00\x01", 2)), 256},
      {"0x8000", record_with(0, std::string("\x00\x80", 2)), -32768},
      {"0x7FFF", record_with(0, "\xFF\x7F"), 32767},
      {"byte 2 is not part of it", record_with(0, std::string("\x05\x00\x07", 3)), 5},
      {"record of one byte", "\x05", 5},
      {"empty record", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(access_word(c.record), c.want) << c.name;
}

TEST(AreaRecord, DirectoryTakesLengthByteCharacters) {
  const std::string text60 = "D:\\FILES\\UT\\" + std::string(48, 'X');  // 12 + 48 characters
  const std::string with_text = record_with(44, text60);
  auto with_length = [&](unsigned char length) {
    std::string record = with_text;
    record[43] = static_cast<char>(length);
    return record;
  };
  // The cut leaves bytes 44 to 49 of the text, so a length of 10 gives six characters and four
  // zeros.
  std::string short_record = with_length(10).substr(0, 50);  // 6 text bytes left

  struct Case {
    const char* name;
    std::string record;
    std::string want;
  };
  const Case cases[] = {
      {"length 0: current directory", with_length(0), ""},
      {"length 12 ignores the text after it", with_length(12), "D:\\FILES\\UT\\"},
      {"length 60: the whole text", with_length(60), text60},
      {"length 61 gives 60", with_length(61), text60},
      {"length 255 gives 60", with_length(255), text60},
      {"short record reads zero bytes", short_record, "D:\\FIL" + std::string(4, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(area_directory(c.record), c.want) << c.name;
}

}  // namespace
}  // namespace listomat

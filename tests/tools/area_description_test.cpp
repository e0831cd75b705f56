// The area description reader and the records it makes: a good description
// gives records laid out as the program reads them, and every bad line is
// refused with its line number.
#include "area_description.h"

#include <gtest/gtest.h>

namespace listomat::tools {
namespace {

TEST(AreaDescription, RecordsCarryAccessWordAndDirectory) {
  const std::string text =
      "# the board's areas\n"
      "\n"
      "  10   C:\\FILES\\UTIL\\  \r\n"
      "-1\tD:\\CD\\\n"
      "32767 C:\\" + std::string(56, 'X') + "\\\n"
      "-32768 C:\\S\\";  // no line end after the last line
  const auto areas = parse_area_description(text);
  ASSERT_EQ(areas.size(), 4u);
  const std::string bytes = area_file_bytes(areas);
  ASSERT_EQ(bytes.size(), 4 * kRecordLength);

  struct Want {
    unsigned char low, high;
    std::string directory;
  } want[] = {{10, 0, "C:\\FILES\\UTIL\\"},
              {0xff, 0xff, "D:\\CD\\"},
              {0xff, 0x7f, "C:\\" + std::string(56, 'X') + "\\"},
              {0x00, 0x80, "C:\\S\\"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string record = bytes.substr(i * kRecordLength, kRecordLength);
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(static_cast<unsigned char>(record[0]), want[i].low);
    EXPECT_EQ(static_cast<unsigned char>(record[1]), want[i].high);
    EXPECT_EQ(static_cast<unsigned char>(record[43]), want[i].directory.size());
    EXPECT_EQ(record.substr(44, want[i].directory.size()), want[i].directory);
    // Every byte the reader does not look at is zero.
    std::string rest = record.substr(2, 41) + record.substr(44 + want[i].directory.size());
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));
  }
}

TEST(AreaDescription, BytesOfTheDirectoryAreKept) {
  const auto areas = parse_area_description("5 C:\\CAF\x82\\\n");
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].directory, "C:\\CAF\x82\\");
}

TEST(AreaDescription, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // a part of the message
  } cases[] = {
      {"no access word", "C:\\FILES\\\n", "line 1: 'C:\\FILES\\' is not an access word"},
      {"letters in the word", "# x\n10x C:\\A\\\n", "line 2: '10x' is not an access word"},
      {"sign alone", "- C:\\A\\\n", "'-' is not an access word"},
      {"no directory", "10\n", "line 1: no directory"},
      {"third field", "10 C:\\A\\ C:\\B\\\n", "more than an access word and a directory"},
      {"no backslash at the end", "10 C:\\FILES\n", "does not end with a backslash"},
      {"directory of 61", "10 C:\\" + std::string(57, 'D') + "\\\n", "61 characters; at most 60"},
      {"word above int16", "1 C:\\A\\\n32768 C:\\B\\\n", "line 2: access word 32768 is outside"},
      {"word below int16", "-32769 C:\\A\\\n", "access word -32769 is outside"},
      {"huge word", "99999999999999999999 C:\\A\\\n", "is outside -32768..32767"},
  };
  for (const Case& c : cases) {
    try {
      parse_area_description(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const DescriptionError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace listomat::tools

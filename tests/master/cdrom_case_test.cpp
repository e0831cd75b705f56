/*
 * Checks an upper-casing that works byte by byte, first on single bytes and then on whole strings.
 * The pair table above 127 serves twice: as the expected results for its keys, and as the list of
 * exceptions when the remaining byte values are checked for staying unchanged. Together the tests
 * cover all 256 values.
 */
#include "master/cdrom_case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace listomat {
namespace {

// Code page 850 lower-case letters above 127 and their upper-case twins.
const std::map<unsigned char, unsigned char> kHighPairs = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
    {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
};

TEST(CdromCase, LettersAToZBecomeUpperCase) {
  for (int b = 'a'; b <= 'z'; ++b) {
    EXPECT_EQ(upper_case_byte(static_cast<unsigned char>(b)), b - 'a' + 'A')
        << "byte " << b;
  }
}

TEST(CdromCase, HighLettersBecomeTheirTwins) {
  // A map silently drops a repeated key, so the size shows that no pair was lost that way.
  ASSERT_EQ(kHighPairs.size(), 32u);
  for (const auto& [lower, upper] : kHighPairs) {
    // The cast to int makes the message show a number; an unsigned char would print as a raw
    // character.
    EXPECT_EQ(upper_case_byte(lower), upper) << std::hex << "byte 0x" << int{lower};
  }
}

// Upper-case twins such as 0x90 and 0x99 are not keys of the table, so converting text twice gives
// the same result as once.
TEST(CdromCase, EveryOtherByteStays) {
  const struct {
    const char* name;
    unsigned char byte;
  } cases[] = {
      {"upper case A", 'A'},     {"digit 1", '1'},          {"backslash", '\\'},
      {"byte 0x80", 0x80},       {"byte 0x99", 0x99},       {"byte 0xFF", 0xFF},
      {"byte 0xE1", 0xE1},       {"byte 0x90", 0x90},       {"zero byte", 0x00},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case_byte(c.byte), c.byte) << c.name;
  // And no byte outside a-z and the pairs changes at all.
  for (int b = 0; b < 256; ++b) {
    // The counter is an int because an unsigned char wraps from 255 to 0 and the loop would not
    // end.
    const auto byte = static_cast<unsigned char>(b);
    if ((b >= 'a' && b <= 'z') || kHighPairs.count(byte) != 0) continue;
    EXPECT_EQ(upper_case_byte(byte), byte) << "byte " << b;
  }
}

// The length must survive too: the case with a zero byte inside has 3 bytes before and after.
TEST(CdromCase, DirectoryTextIsUpperCasedBytewise) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"none in any case", "NoNe", "NONE"},
      {"path with a high letter", "d:\\cd\\liste\x81\\", "D:\\CD\\LISTE\x9A\\"},
      {"already upper case", "E:\\LISTS\\", "E:\\LISTS\\"},
      {"empty", "", ""},
      {"zero byte kept", std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case_cdrom(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace listomat

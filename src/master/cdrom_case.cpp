// Upper-casing of the CD-ROM listing directory by a table of all 256 bytes:
// a to z, the 32 lower-case letters of code page 850 that have an upper-case
// twin, and every other byte mapped to itself.
#include "master/cdrom_case.h"

#include <array>

namespace listomat {

namespace {

struct CasePair {
  unsigned char lower;
  unsigned char upper;
};

// Lower-case letters of code page 850 above 127 and their upper-case twins.
constexpr std::array<CasePair, 32> kHighLetters{{
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
    {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
}};

constexpr std::array<unsigned char, 256> make_upper_table() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) {
    table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 'a' + 'A');
  }
  for (const CasePair& pair : kHighLetters) table[pair.lower] = pair.upper;
  return table;
}

constexpr std::array<unsigned char, 256> kUpper = make_upper_table();

}  // namespace

unsigned char upper_case_byte(unsigned char byte) { return kUpper[byte]; }

std::string upper_case_cdrom(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = static_cast<char>(upper_case_byte(static_cast<unsigned char>(c)));
  }
  return result;
}

}  // namespace listomat

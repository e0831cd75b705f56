/*
 * Checks how an entry holding marker bytes is split into output lines. Each table case goes
 * through lay_out_entry, which returns the lines, and append_laid_out, which adds them to existing
 * text; the two must agree. The same loop checks the size bound and the marker count it takes as
 * input.
 */
#include "master/entry_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace listomat {
namespace {

// Kept as a separate string because a hex escape takes in the hex digits after it: "\x02b" would
// be the single byte 0x2B.
const std::string M(1, '\x02');
const std::string kIndent(33, ' ');

struct LayoutCase {
  const char* name;
  std::string line;
  std::vector<std::string> expected;
};

TEST(EntryLayout, EachPieceOnItsOwnLineOnce) {
  // Long text shows that length alone never splits a line; markers do.
  const std::string long_plain(120, 'x');
  const std::string long_cont = M + std::string(150, 'y') + M + "zz";
  // A marker begins an indented line, even an empty one, so "A", two markers and "b" give three
  // lines. A marker at the very start adds no empty line before it.
  const LayoutCase cases[] = {
      {"empty line", "", {""}},
      {"short line without marker", "A.ZIP  10  01-01-94  Archive", {"A.ZIP  10  01-01-94  Archive"}},
      {"78 characters without marker", std::string(78, 'q'), {std::string(78, 'q')}},
      {"79 characters without marker unchanged", std::string(79, 'q'), {std::string(79, 'q')}},
      {"long line without marker unchanged", long_plain, {long_plain}},
      {"three pieces",
       "A.ZIP  987  01-01-94  Util" + M + "second line" + M + "third",
       {"A.ZIP  987  01-01-94  Util", kIndent + "second line", kIndent + "third"}},
      {"short line with a marker", "B.ZIP 1 x" + M + "y", {"B.ZIP 1 x", kIndent + "y"}},
      {"single marker", M, {kIndent}},
      {"two markers in a row", "A" + M + M + "b", {"A", kIndent, kIndent + "b"}},
      {"two markers alone", M + M, {kIndent, kIndent}},
      {"line ending in a marker", "abc" + M, {"abc", kIndent}},
      {"leading marker", M + "cont" + M + "more", {kIndent + "cont", kIndent + "more"}},
      {"long continuation line", long_cont, {kIndent + std::string(150, 'y'), kIndent + "zz"}},
      {"high bytes kept", "\xE1.ZIP" + M + "\x81\xFF", {"\xE1.ZIP", kIndent + "\x81\xFF"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = lay_out_entry(c.line);
    EXPECT_EQ(lines, c.expected) << c.name;
    for (const auto& line : lines) {
      EXPECT_EQ(line.find('\x02'), std::string::npos) << c.name << ": marker written";
    }
    // The same lines, each ended by CR LF, after what the text held, and
    // never beyond the room the bound gives.
    std::string joined = "before\r\n";
    for (const auto& line : lines) joined += line + "\r\n";
    // Starts with text already present, so an append that overwrote or cleared it would fail.
    std::string text = "before\r\n";
    append_laid_out(text, c.line);
    EXPECT_EQ(text, joined) << c.name;
    // The 8 is the length of "before\r\n", which the bound does not cover. For "A", two markers
    // and "b", the lines take 1 + 33 + 34 bytes and three line ends 6, so the bound for 4 bytes
    // and 2 markers must be at least 74.
    EXPECT_LE(joined.size() - 8, laid_out_bound(c.line.size(), count_byte(c.line, '\x02')))
        << c.name;
    EXPECT_EQ(count_byte(c.line, '\x02'),
              static_cast<std::size_t>(std::count(c.line.begin(), c.line.end(), '\x02')))
        << c.name;
  }
}

}  // namespace
}  // namespace listomat

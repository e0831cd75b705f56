#include "resort/long_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace listomat {
namespace {

// An entry of `length` characters with continuation markers at the given
// positions (counted from 1); the other characters cycle through letters so a
// misplaced cut shows.
std::string make_entry(std::size_t length, const std::vector<std::size_t>& markers) {
  std::string entry(length, ' ');
  for (std::size_t i = 0; i < length; ++i) entry[i] = static_cast<char>('a' + i % 26);
  for (std::size_t p : markers) entry[p - 1] = kMarker;
  return entry;
}

// Characters from..to of `entry`, counted from 1, both included.
std::string chars(const std::string& entry, std::size_t from, std::size_t to) {
  return entry.substr(from - 1, to - from + 1);
}

struct SplitCase {
  const char* name;
  std::size_t length;
  std::vector<std::size_t> markers;
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // from..to, from 1
};

TEST(LongEntrySplit, BreaksAtMarkersAtLeast160In) {
  const SplitCase cases[] = {
      {"150 characters with three markers stay whole", 150, {20, 60, 120}, {{1, 150}}},
      {"markers at 100, 170, 340 give three lines", 400, {100, 170, 340},
       {{1, 169}, {170, 339}, {340, 400}}},
      {"markers at 100, 170, 300 give two lines", 400, {100, 170, 300},
       {{1, 169}, {170, 400}}},
      {"200 characters with one marker at 120 stay whole", 200, {120}, {{1, 200}}},
      {"no marker at all stays whole", 500, {}, {{1, 500}}},
      {"marker at 159 is not far enough", 300, {159}, {{1, 300}}},
      {"marker at exactly 160 breaks", 300, {160}, {{1, 159}, {160, 300}}},
      {"next marker exactly 160 after the last break", 400, {160, 320},
       {{1, 159}, {160, 319}, {320, 400}}},
      {"next marker 159 after the last break does not break", 400, {160, 319},
       {{1, 159}, {160, 400}}},
      {"a marker right after a break does not break again", 300, {160, 161},
       {{1, 159}, {160, 300}}},
      {"160 characters without a marker stay whole", 160, {}, {{1, 160}}},
      {"160 characters, the last a marker: the marker is its own last line", 160, {160},
       {{1, 159}, {160, 160}}},
      {"shorter than 160 never breaks", 159, {50, 100, 150}, {{1, 159}}},
  };
  for (const auto& c : cases) {
    const std::string entry = make_entry(c.length, c.markers);
    std::vector<std::string> expected;
    for (const auto& [from, to] : c.lines) expected.push_back(chars(entry, from, to));
    EXPECT_EQ(split_long_entry(entry), expected) << c.name;
  }
}

TEST(LongEntrySplit, ShortLastPieceIsItsOwnLastLineOnce) {
  const SplitCase cases[] = {
      {"entry ends with the breaking marker", 160, {160}, {{1, 159}, {160, 160}}},
      {"marker and one character after the break", 200, {199}, {{1, 198}, {199, 200}}},
      {"short piece after a second break", 400, {170, 399}, {{1, 169}, {170, 398}, {399, 400}}},
  };
  for (const auto& c : cases) {
    const std::string entry = make_entry(c.length, c.markers);
    std::vector<std::string> expected;
    for (const auto& [from, to] : c.lines) expected.push_back(chars(entry, from, to));
    const std::vector<std::string> lines = split_long_entry(entry);
    EXPECT_EQ(lines, expected) << c.name;
    std::size_t written = 0;
    for (const auto& line : lines) written += line.size();
    EXPECT_EQ(written, entry.size()) << c.name << ": every character written once";
  }
}

TEST(LongEntrySplit, LinesLoadBackAsTheSameEntry) {
  // Generated entries of many lengths and marker densities. The lines must
  // join back to the entry, every line but the first must start with its
  // marker, and no line may hold a marker where a break was due.
  unsigned seed = 2024;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int round = 0; round < 300; ++round) {
    const std::size_t length = next(1200);
    const unsigned density = 1 + next(80);
    std::string entry(length, 'x');
    for (std::size_t i = 1; i < length; ++i) {
      if (next(density) == 0) entry[i] = kMarker;
    }
    const std::vector<std::string> lines = split_long_entry(entry);
    const std::string name = "round " + std::to_string(round) + ", length " + std::to_string(length);
    ASSERT_FALSE(lines.empty()) << name;
    std::string joined;
    for (const auto& line : lines) joined += line;
    EXPECT_EQ(joined, entry) << name;
    if (length < kLongEntry) {
      EXPECT_EQ(lines.size(), 1u) << name;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& line = lines[k];
      if (k > 0) {
        ASSERT_FALSE(line.empty()) << name;
        EXPECT_EQ(line.front(), kMarker) << name << ", line " << k;
      }
      // First line: a marker at position 160 or later would have broken it.
      // Later lines: a marker 160 or more after the line's own marker would.
      const std::size_t due = k == 0 ? kLongEntry - 1 : kLongEntry;
      const std::size_t late = line.find(kMarker, due);
      EXPECT_EQ(late, std::string::npos) << name << ", line " << k << " missed a break";
      // Every line that ended at a break reached the break distance.
      if (k + 1 < lines.size()) {
        EXPECT_GE(line.size(), due) << name << ", line " << k;
      }
    }
  }
}

}  // namespace
}  // namespace listomat

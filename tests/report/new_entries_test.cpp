/*
 * Checks how a listing is split into entries and how those added since the last night are told
 * from the old ones. The listing has to begin with the backup's header lines and then the backup's
 * entries in sorted order, continuation lines (\x02) joined to their entry; what follows is new.
 * Otherwise the answer is Known::Changed, with no entries.
 */
#include "report/new_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace listomat {
namespace {

using Lines = std::vector<std::string>;
using Known = NewEntries::Known;

TEST(NewEntries, AnAreasEntriesJoinTheirContinuationLinesAndLeaveEmptyOnesOut) {
  // The empty line ends A.ZIP a, so the \x02orphan behind it is not joined to it.
  EXPECT_EQ(listing_entries({"Header", "B.ZIP b", "\x02more", "", "A.ZIP a", "", "\x02orphan"}, 1),
            (Lines{"B.ZIP b\x02more", "A.ZIP a", "\x02orphan"}));
  // The first body line, a continuation line with no entry before it, is
  // an entry of its own, as the night keeps it.
  EXPECT_EQ(listing_entries({"Header", "\x02" "first", "A.ZIP"}, 1),
            (Lines{"\x02" "first", "A.ZIP"}));
}

TEST(NewEntries, WhatFollowsLastNightsSortedEntriesIsNew) {
  const Lines backup{"Area 1", "----", "C.ZIP c", "A.ZIP a", "\x02" "more of a", "B.ZIP b"};
  const Lines sorted{"Area 1", "----", "A.ZIP a", "\x02" "more of a", "B.ZIP b", "C.ZIP c"};
  const struct {
    const char* name;
    Lines listing;
    Known known;
    Lines entries;
  } cases[] = {
      {"nothing since", sorted, Known::Yes, {}},
      {"two uploads", [&] {
         Lines l = sorted;
         l.insert(l.end(), {"Z.ZIP z", "\x02" "more of z", "", "D.ZIP d"});
         return l;
       }(), Known::Yes, {"Z.ZIP z\x02" "more of z", "D.ZIP d"}},
      {"an upload equal to an old entry", [&] {
         Lines l = sorted;
         // Entries are matched by place, not looked up: the sorted A, B and C come first, so this
         // second A.ZIP a lies past them and counts as new.
         l.push_back("A.ZIP a");
         return l;
       }(), Known::Yes, {"A.ZIP a"}},
      {"an entry taken out", {"Area 1", "----", "A.ZIP a", "\x02" "more of a", "C.ZIP c"},
       Known::Changed, {}},
      {"the entries out of order, as before the sort", backup, Known::Changed, {}},
      {"an upload taken in among them during the night",
       {"Area 1", "----", "A.ZIP a", "\x02" "more of a", "AA.ZIP new", "B.ZIP b", "C.ZIP c"},
       Known::Changed, {}},
      {"a header line edited", {"Area 1 (new)", "----", "A.ZIP a", "\x02" "more of a", "B.ZIP b",
                                "C.ZIP c"}, Known::Changed, {}},
      {"an upload that continues the last entry", [&] {
         Lines l = sorted;
         // Joined to C.ZIP c, this alters an old entry instead of adding one. The literal is split
         // because \x02a would be read as a single character.
         l.push_back("\x02" "a continuation");
         return l;
       }(), Known::Changed, {}},
  };
  for (const auto& c : cases) {
    const NewEntries found = new_entries(c.listing, backup, 2);
    EXPECT_EQ(found.known, c.known) << c.name;
    EXPECT_EQ(found.entries, c.entries) << c.name;
  }
}

TEST(NewEntries, ALongEntryBrokenIntoLinesByTheNightIsTheEntryItWas) {
  // The backup holds one line of 207 characters, the listing two of 106 and 101; joined again,
  // they are the same entry.
  const std::string head = "L.ZIP " + std::string(100, 'a');
  const std::string rest = "\x02" + std::string(100, 'b');
  const NewEntries found = new_entries({"H", head, rest, "N.ZIP new"}, {"H", head + rest}, 1);
  EXPECT_EQ(found.known, Known::Yes);
  EXPECT_EQ(found.entries, (Lines{"N.ZIP new"}));
}

TEST(NewEntries, ABackupShorterThanItsHeaderLinesIsKeptAsItIs) {
  // The night keeps such a listing as it stands, every line a header line:
  // what is appended then is still among the header lines.
  EXPECT_EQ(new_entries({"Only header", "X.ZIP"}, {"Only header"}, 2).known, Known::Yes);
  EXPECT_EQ(new_entries({"Only header", "X.ZIP"}, {"Only header"}, 2).entries, Lines{});
  // Here the single header line is H, which leaves X.ZIP as an old entry and the line after it as
  // new.
  const NewEntries found = new_entries({"H", "X.ZIP", "N.ZIP new"}, {"H", "X.ZIP"}, 1);
  EXPECT_EQ(found.entries, (Lines{"N.ZIP new"}));
  EXPECT_EQ(new_entries({"Other"}, {"Only header"}, 2).known, Known::Changed);
}

}  // namespace
}  // namespace listomat

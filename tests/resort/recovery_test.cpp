// Recovery after an interrupted run: the in-progress record left by a run cut
// off inside an area makes the next run put that area's listing back first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

#include "io/dos_error.h"
#include "board/progress_slot.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

const std::string kDir = "C:\\FILES\\";
const std::string M(1, kMarker);

TEST(Recovery, RecordOfAnInterruptedAreaIsActedOnBeforeTheWalk) {
  const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP"});
  const std::string sorted = crlf({"H1", "H2", "A.ZIP", "B.ZIP", "C.ZIP"});
  const struct {
    const char* name;
    bool listing_left;
    const char* line;
  } cases[] = {
      {"listing only in the backup",
       false, "Recovering File Area 1 from an interrupted run: Restored C:\\FILES\\SFFILES.BBS "
              "from C:\\FILES\\FILE_LST.OLD.\n"},
      {"listing whole under its name", true,
       "Recovering File Area 1 from an interrupted run: C:\\FILES\\SFFILES.BBS is whole.\n"},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.add_area(0, kDir, original);
    board.prepare();
    // What a run killed after the rename leaves behind.
    board.fs.put(kDir + "FILE_LST.OLD", original);
    if (!c.listing_left) board.fs.remove(kDir + "SFFILES.BBS");
    board.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kDir}));
    board.fs.put("C:\\BBS\\LISTOMA1.TMP", "partial chunk");
    board.fs.put(kDir + "LISTOMA3.TMP", "partial re-pass");
    RunResult r = board.run();
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << c.name << "\n" << r.log;
    EXPECT_LT(r.log.find("Recovering"), r.log.find("Renaming")) << c.name;
    EXPECT_EQ(board.listing(kDir), sorted) << c.name;
    EXPECT_EQ(board.backup(kDir), original) << c.name;
    for (const char* gone : {"C:\\BBS\\LISTOMAT.RUN", "C:\\BBS\\LISTOMA1.TMP",
                             "C:\\FILES\\LISTOMA3.TMP"}) {
      EXPECT_FALSE(board.fs.has(gone)) << c.name << ": " << gone;
    }
  }
}

// Recovery says what became of each area in area order, whatever slot of
// the record names it, and names each area's own listing.
TEST(Recovery, AreasAreRecoveredInAreaOrder) {
  MemoryBoard board;
  for (const char* dir : {"C:\\A1\\", "C:\\A2\\", "C:\\A3\\"}) {
    board.add_area(0, dir, crlf({"H1", "H2", "B.ZIP", "A.ZIP"}));
  }
  board.prepare();
  std::string record;
  for (const char* slot : {"3\r\nC:\\A3\\\r\n", "1\r\nC:\\A1\\\r\n", "2\r\nC:\\A2\\\r\n"}) {
    std::string bytes = slot;
    bytes.resize(kEarlierSlotSize, '\x1a');
    record += bytes;
  }
  board.fs.put("C:\\BBS\\LISTOMAT.RUN", record);
  const RunResult r = board.run();
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(appear_in_order(
      r.log, {"Recovering File Area 1 from an interrupted run: C:\\A1\\SFFILES.BBS is whole.",
              "Recovering File Area 2 from an interrupted run: C:\\A2\\SFFILES.BBS is whole.",
              "Recovering File Area 3 from an interrupted run: C:\\A3\\SFFILES.BBS is whole."}));
}

TEST(Recovery, RecordOfAnotherRunIsNeverTouched) {
  const struct {
    const char* name;
    bool lock_base;
    const char* tail;
    int status;
  } cases[] = {
      {"another run holds the board", true, "listomat.cfg", 75},
      {"this run stops before the walk", false, "missing.cfg", 66},
  };
  const std::string record = crlf({"1", kDir}) + std::string(120, '\x1a');
  for (const auto& c : cases) {
    MemoryBoard board;
    board.add_area(0, kDir, crlf({"H1", "H2", "B", "A"}));
    board.prepare();
    board.fs.put("C:\\BBS\\LISTOMAT.RUN", record);
    std::unique_ptr<Lock> held;
    if (c.lock_base) held = board.fs.lock("C:\\BBS");
    RunResult r = run_in_memory(board.fs, "\\BBS", c.tail);
    EXPECT_EQ(r.status, c.status) << c.name;
    ASSERT_TRUE(board.fs.has("C:\\BBS\\LISTOMAT.RUN")) << c.name;
    EXPECT_EQ(board.fs.get("C:\\BBS\\LISTOMAT.RUN"), record) << c.name;
  }
}

// Before a new listing takes its name, the record on disk names its area,
// what the listing held when the new one was made from it, and what the new
// one holds under its hidden name; once the run is over it is gone.
TEST(Recovery, RecordIsOnDiskBeforeEachNamingAndGoneAfterTheRun) {
  MemoryBoard board;
  board.add_area(0, kDir, crlf({"H1", "H2", "B", "A"}));
  board.add_area(0, "C:\\OTHER\\", crlf({"H1", "H2", "D", "C"}));
  board.prepare();
  FaultyFileSystem watching(board.fs);
  std::vector<std::string> at_namings;
  watching.set_hook([&](long, const std::string& what) {
    for (const std::string& dir : {kDir, std::string("C:\\OTHER\\")}) {
      const std::string hidden = dir + ".~SFFILES.BBS.lmtmp";
      if (what != "exchange " + hidden + " " + dir + "SFFILES.BBS") continue;
      // The slot that names the area, whichever it is.
      const auto record = board.fs.on_disk("C:\\BBS\\LISTOMAT.RUN");
      std::optional<ProgressSlot> area;
      for (std::size_t at = 0; record && at < record->size(); at += kRecordSlotSize) {
        const auto slot = parse_progress_slot(record->substr(at, kRecordSlotSize));
        if (slot && slot->directory == dir) area = slot;
      }
      if (!area) {
        at_namings.push_back("no record on disk");
        continue;
      }
      at_namings.push_back(
          std::to_string(area->area) + " " + area->directory +
          (area->listing == content_of(board.fs.get(dir + "SFFILES.BBS")) ? " knows the listing"
                                                                          : "") +
          (area->sorted == content_of(board.fs.get(hidden)) ? " knows the new one" : ""));
    }
  });
  ASSERT_EQ(board.run_through(watching).status, 0);
  EXPECT_EQ(at_namings,
            (std::vector<std::string>{"1 " + kDir + " knows the listing knows the new one",
                                      "2 C:\\OTHER\\ knows the listing knows the new one"}));
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
}

// Fails every way of putting the listing of kDir back under its name from
// its backup: a hard link, or a copy under a hidden name.
void refuse_put_back(FaultyFileSystem& fs) {
  fs.set_hook([](long, const std::string& what) {
    if (what == "link " + kDir + "FILE_LST.OLD " + kDir + "SFFILES.BBS" ||
        what == "open " + kDir + ".~SFFILES.BBS.lmtmp create") {
      throw DosError(DosFailure::DiskNotReady);
    }
  });
}

// When a listing cannot be made whole (a record of the form before, whose
// listing is in its backup alone, with the disk failing), the record is all
// that tells the next run where it is: it stays until a run has made the
// listing whole.
TEST(Recovery, RecordStaysWhileAListingCannotBeMadeWhole) {
  std::vector<std::string> lines;
  for (int i = 0; i < 700; ++i) lines.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  const std::string too_many = crlf(lines);
  MemoryBoard board;
  board.config.header_lines = "0";
  board.add_area(0, kDir, too_many);
  board.prepare();
  // What a run of the form before, killed inside the area, leaves.
  board.fs.rename(kDir + "SFFILES.BBS", kDir + "FILE_LST.OLD", Replace::No);
  board.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kDir}));
  FaultyFileSystem faulty(board.fs);
  refuse_put_back(faulty);
  const RunResult r = board.run_through(faulty);
  EXPECT_EQ(r.status, 255) << r.log;
  EXPECT_NE(r.log.find("Recovering File Area 1 from an interrupted run: Could not make " + kDir +
                       "SFFILES.BBS whole (Disk not ready: "),
            std::string::npos)
      << r.log;
  ASSERT_FALSE(board.fs.has(kDir + "SFFILES.BBS"));
  ASSERT_TRUE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
  const auto record = parse_progress_slot(board.fs.get("C:\\BBS\\LISTOMAT.RUN"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->directory, kDir);

  // A later run that can put it back does so, and then has its stop.
  const RunResult next = board.run();
  EXPECT_EQ(next.status, 6) << next.log;
  EXPECT_NE(next.log.find("Recovering File Area 1 from an interrupted run: Restored"),
            std::string::npos)
      << next.log;
  EXPECT_EQ(board.listing(kDir), too_many);
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
}

// Once an area is finished the record names it no more: a run killed before
// the next area moves its listing must not take that area's listing, which
// the board may since have written anew, for one it never saw.
TEST(Recovery, RecordIsEmptiedWhenAnAreaIsFinished) {
  MemoryBoard board;
  const std::string other = "C:\\OTHER\\";
  board.add_area(0, kDir, crlf({"H1", "H2", "B", "A"}));
  board.add_area(0, other, crlf({"H1", "H2", "D", "C"}));
  board.prepare();
  FaultyFileSystem killing(board.fs);
  killing.set_hook([&](long, const std::string& what) {
    // Between the two areas: the first is sorted and being read into the
    // master list.
    if (what == "open " + kDir + "SFFILES.BBS read") board.fs.cut_power();
  });
  board.run_through(killing);
  board.fs.restore_power(MemoryFileSystem::Survival::everything());
  // The board rewrites the first area's listing as a new file, as an editor does.
  const std::string sorted = board.listing(kDir);
  board.fs.put(kDir + "SFFILES.BBS", sorted);

  const RunResult next = board.run();
  ASSERT_EQ(next.status, 0) << next.log;
  EXPECT_EQ(next.log.find("Recovering File Area 1"), std::string::npos) << next.log;
  EXPECT_EQ(board.listing(kDir), crlf({"H1", "H2", "A", "B"}));
  EXPECT_EQ(board.listing(other), crlf({"H1", "H2", "C", "D"}));
}

}  // namespace
}  // namespace listomat::test

namespace listomat::test {
namespace {

// What a clean night makes of one area's listing.
std::string clean_sort(const std::string& listing) {
  MemoryBoard b;
  b.add_area(0, kDir, listing);
  b.prepare();
  EXPECT_EQ(b.run().status, 0);
  return b.listing(kDir);
}


// What a day does to a board between a night cut off and the next one.
enum class Day {
  Nothing,
  Upload,            // an upload appended to the listing
  MadeAnew,          // a node that makes the listing anew when it finds none
  Edited,            // an operator's edit of a line in place, to the same size
  BackupRemoved,     // FILE_LST.OLD removed
  Copied,            // the board copied to another disk: every number new
  NumberAgain,       // a hidden file removed, its number handed to the listing
  BackupOverListing, // the backup copied over the listing, where it holds the same
  OlderRecord,       // an older night's record copied back
};

const std::string kUpload = crlf({"U.ZIP 9 uploaded during the day"});

// The day's doing to the board, and to `expected`, the listing as the board
// holds it; false when it does not apply to this board.
bool live_a_day(MemoryBoard& board, Day day, std::string& expected,
                const std::string& older_record) {
  MemoryFileSystem& fs = board.fs;
  const std::string listing = kDir + "SFFILES.BBS";
  const std::string backup = kDir + "FILE_LST.OLD";
  const std::string hidden = kDir + ".~SFFILES.BBS.lmtmp";
  const auto append = [&](const std::string& path, const std::string& bytes) {
    auto f = fs.open(path, OpenMode::Append);
    f->write(bytes.data(), bytes.size());
    f->close();
  };
  switch (day) {
    case Day::Nothing:
      return true;
    case Day::Upload:
    case Day::MadeAnew:
      // Appended, or made when the name is missing: with the listing never
      // leaving its name, the same.
      append(listing, kUpload);
      expected += kUpload;
      return true;
    case Day::Edited: {
      std::string now = fs.get(listing);
      const std::size_t at = now.find("C.ZIP 3");
      now.replace(at, 7, "Q.ZIP 8");
      fs.overwrite(listing, now);
      expected.replace(expected.find("C.ZIP 3"), 7, "Q.ZIP 8");
      return true;
    }
    case Day::BackupRemoved:
      if (!fs.has(backup)) return false;
      fs.remove(backup);
      return true;
    case Day::Copied:
      fs.renumber();
      return true;
    case Day::NumberAgain: {
      if (!fs.has(hidden)) return false;
      const FileId freed = fs.stat(hidden).id;
      fs.remove(hidden);
      const std::string now = fs.get(listing) + kUpload;
      fs.remove(listing);
      fs.put(listing, now);
      fs.give_number(listing, freed);
      expected += kUpload;
      return true;
    }
    case Day::BackupOverListing:
      if (!fs.has(backup) ||
          !(read_entries(fs.get(backup), 2) == read_entries(fs.get(listing), 2))) {
        return false;
      }
      fs.put(listing, fs.get(backup));
      return true;
    case Day::OlderRecord:
      fs.put("C:\\BBS\\LISTOMAT.RUN", older_record);
      return true;
  }
  return false;
}

void make_three_areas(MemoryBoard& b, const std::string& listing) {
  b.add_area(0, "C:\\FIRST\\", crlf({"H1", "H2", "Z.ZIP", "Y.ZIP"}));
  b.add_area(0, kDir, listing);
  b.add_area(0, "C:\\LAST\\", crlf({"H1", "H2", "X.ZIP", "W.ZIP"}));
  b.prepare();
}

// A night cut off at any operation while the middle area is in flight,
// killed or by a power cut (what was not flushed lost, or the names kept
// without the bytes), then a day as hosts and operators live it. The next
// night keeps every entry of the listing as the board left it once, and
// ends normally; prepared ahead or not, on a board's first night and on a
// later one.
TEST(Recovery, TheNextNightKeepsEveryEntryOnceWhateverCameBetween) {
  const std::string original =
      crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", M + "more of A", "B.ZIP 2 b"});
  const struct {
    const char* name;
    MemoryFileSystem::Survival survival;
  } cuts[] = {
      {"killed", MemoryFileSystem::Survival::everything()},
      {"a power cut keeping nothing unflushed", MemoryFileSystem::Survival{}},
      {"a power cut keeping names but no bytes", MemoryFileSystem::Survival{false, {}, -1}},
  };
  const Day days[] = {Day::Nothing, Day::Upload,      Day::MadeAnew,
                      Day::Edited,  Day::BackupRemoved, Day::Copied,
                      Day::NumberAgain, Day::BackupOverListing, Day::OlderRecord};
  // An older night's record: one killed as the area's new listing took
  // its name, when the listing held one entry less.
  std::string older_record;
  {
    MemoryBoard older;
    make_three_areas(older, crlf({"H1", "H2", "C.ZIP 3 c", "B.ZIP 2 b"}));
    FaultyFileSystem killing(older.fs);
    older.run_killed_at(killing, "exchange " + kDir + ".~SFFILES.BBS.lmtmp " + kDir + "SFFILES.BBS",
                        1, FaultTiming::After);
    older_record = older.fs.get("C:\\BBS\\LISTOMAT.RUN");
  }
  long nights = 0, failures = 0;
  for (bool later : {false, true}) {
    for (bool ahead : {false, true}) {
      const auto start = [&](MemoryBoard& b) {
        make_three_areas(b, original);
        b.options = ahead ? RunOptions{} : sequential();
        if (!later) return original;
        EXPECT_EQ(b.run().status, 0);
        // A day of uploads before this night.
        const std::string more = b.listing(kDir) + crlf({"V.ZIP 5 uploaded yesterday"});
        b.fs.put(kDir + "SFFILES.BBS", more);
        return more;
      };
      // The operations of the night, from the middle area's first to its last.
      std::vector<std::string> ops;
      {
        MemoryBoard reference;
        start(reference);
        FaultyFileSystem counting(reference.fs);
        counting.set_hook([&](long, const std::string& what) { ops.push_back(what); });
        ASSERT_EQ(reference.run_through(counting).status, 0);
      }
      std::size_t first = ops.size(), last = 0;
      for (std::size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].find(kDir) == std::string::npos) continue;
        first = std::min(first, k);
        last = k;
      }
      for (std::size_t n = first + 1; n <= last + 2; ++n) {
        for (const auto& cut : cuts) {
          for (Day day : days) {
            MemoryBoard board;
            std::string expected = start(board);
            FaultyFileSystem cutting(board.fs);
            cutting.set_hook([&](long k, const std::string&) {
              if (static_cast<std::size_t>(k) == n) board.fs.cut_power();
            });
            board.run_through(cutting);
            board.fs.restore_power(cut.survival);
            if (!live_a_day(board, day, expected, older_record)) continue;
            ++nights;
            const RunResult next = board.run();
            std::vector<std::string> problems;
            if (next.status != 0) problems.push_back("status " + std::to_string(next.status));
            const ListingEntries want = read_entries(expected, 2);
            const ListingEntries got = read_entries(board.listing(kDir), 2);
            if (!(got == want)) problems.push_back(entry_difference(want, got));
            // A record copied back names none of the files the night cut
            // off was writing: those are left as any file of another's is.
            for (const std::string& f : board.fs.files()) {
              if ((f.find("\\.~") != std::string::npos && day != Day::OlderRecord) ||
                  f == "C:\\BBS\\LISTOMAT.RUN") {
                problems.push_back("left behind: " + f);
              }
            }
            if (problems.empty()) continue;
            if (++failures <= 5) {
              std::string all;
              for (const std::string& p : problems) all += "\n  - " + p;
              ADD_FAILURE() << (later ? "a later night, " : "a first night, ")
                            << (ahead ? "prepared ahead, " : "in its turn, ") << cut.name
                            << " before operation " << n << " ("
                            << (n <= ops.size() ? ops[n - 1] : "the end") << "), day "
                            << static_cast<int>(day) << ":" << all << "\n" << next.log;
            }
          }
        }
      }
    }
  }
  std::cout << "[ Recovery ] " << nights << " nights after a night cut off checked" << std::endl;
  EXPECT_GT(nights, 1000);
  EXPECT_EQ(failures, 0) << failures << " of " << nights << " nights";
}

// A slot of the form before (the listing moved aside, uploads set aside),
// padded to its size.
std::string moved_slot(const std::string& listing, const std::string& sorted,
                       const std::vector<std::pair<std::string, std::string>>& uploads) {
  std::string slot = "AREA 1\r\nDIRECTORY " + kDir + "\r\nLISTING " +
                     content_text(content_of(listing)) + "\r\nSORTED " +
                     content_text(content_of(sorted)) + "\r\n";
  for (const auto& [name, bytes] : uploads) {
    slot += "UPLOAD " + name + " " + content_text(content_of(bytes)) + "\r\n";
  }
  slot.resize(kRecordSlotSize, '\x1a');
  return slot;
}

// A put-back cut off once it has added what came in, and made again: it
// adds only what the listing lacks, so the entry is there once. A write
// through a descriptor held since before the naming brings an upload into
// the old listing as it comes back; the power goes then, and again as the
// next night's put-back has added the upload to the listing.
TEST(Recovery, APutBackMadeAgainAddsNothingTwice) {
  const std::string original = crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", "B.ZIP 2 b"});
  MemoryBoard board;
  board.add_area(0, kDir, original);
  board.prepare();
  const std::string listing = kDir + "SFFILES.BBS";
  {
    FaultyFileSystem cutting(board.fs);
    cutting.set_after_hook([&](long, const std::string& what) {
      if (what != "exchange " + kDir + ".~SFFILES.BBS.lmtmp " + listing) return;
      auto old = board.fs.open(kDir + ".~SFFILES.BBS.lmtmp", OpenMode::Append);
      old->write(kUpload.data(), kUpload.size());
      old->sync();
      board.fs.cut_power();
    });
    board.run_through(cutting);
    board.fs.restore_power(MemoryFileSystem::Survival::everything());
  }
  bool appended = false;
  {
    FaultyFileSystem cutting(board.fs);
    bool appending = false;
    cutting.set_after_hook([&](long, const std::string& what) {
      appending = appending || what == "open " + listing + " append";
      if (appending && !appended && what == "sync " + listing) {
        appended = true;
        board.fs.cut_power();
      }
    });
    board.run_through(cutting);
    board.fs.restore_power(MemoryFileSystem::Survival::everything());
  }
  ASSERT_TRUE(appended) << "the put-back added nothing";
  const RunResult next = board.run();
  ASSERT_EQ(next.status, 0) << next.log;
  EXPECT_EQ(board.listing(kDir), clean_sort(original + kUpload)) << next.log;
}

// A listing sorted ahead is written while its slot is still on its way to
// the disk; a power cut then leaves it under its own name with no slot to
// name it. It was never named, so the next night removes it, whether that
// night sorts the area ahead again or only in its turn.
TEST(Recovery, ANewListingLeftUnnamedByAPowerCutGoes) {
  for (bool next_ahead : {false, true}) {
    SCOPED_TRACE(next_ahead ? "the next night prepares ahead" : "the next night in turn");
    MemoryBoard board;
    make_three_areas(board, crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", "B.ZIP 2 b"}));
    const std::string staged = "C:\\LAST\\.~SFFILES.BBS.lmnew";
    bool cut = false;
    {
      FaultyFileSystem cutting(board.fs);
      bool written = false;
      cutting.set_hook([&](long, const std::string& what) {
        written = written || what == "close " + staged;
        if (written && !cut && what == "sync_data C:\\BBS\\LISTOMAT.RUN") {
          cut = true;
          board.fs.cut_power();
        }
      });
      board.run_through(cutting);
      board.fs.restore_power(MemoryFileSystem::Survival{false, {}, -1});
    }
    ASSERT_TRUE(cut) << "no flush of the record after the new listing of C:\\LAST\\";
    ASSERT_TRUE(board.fs.has(staged));
    board.options = next_ahead ? RunOptions{} : sequential();
    const RunResult next = board.run();
    ASSERT_EQ(next.status, 0) << next.log;
    EXPECT_EQ(board.listing("C:\\LAST\\"), crlf({"H1", "H2", "W.ZIP", "X.ZIP"}));
    for (const std::string& f : board.fs.files()) {
      EXPECT_EQ(f.find("\\.~"), std::string::npos) << "left behind: " << f;
    }
  }
}

// Recovery knows each file by what it holds, never by its size alone: in
// each case a file has the size of the one the record names and other
// bytes, and taking it for that one would lose or double an entry.
TEST(Recovery, WhatEachFileHoldsDecidesNotItsSize) {
  const std::string listing = crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", "B.ZIP 2 b"});
  const std::string sorted = crlf({"H1", "H2", "A.ZIP 1 a", "B.ZIP 2 b", "C.ZIP 3 c"});
  const std::string exchange = "exchange " + kDir + ".~SFFILES.BBS.lmtmp " + kDir + "SFFILES.BBS";
  const std::string edited = crlf({"H1", "H2", "A.ZIP 1 a", "B.ZIP 7 b", "C.ZIP 3 c"});
  const std::string edited_before = crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", "B.ZIP 7 b"});
  // A board program's same-size edit through a descriptor held since before
  // the night, just before the naming; the run killed right after it.
  const auto edit_just_before_the_naming = [&](MemoryBoard& b, const std::string& to) {
    FaultyFileSystem killing(b.fs);
    std::unique_ptr<File> held = b.fs.open(kDir + "SFFILES.BBS", OpenMode::Append);
    killing.set_hook([&](long, const std::string& what) {
      if (what == exchange) held->write_at(0, to.data(), to.size());
    });
    killing.set_after_hook([&](long, const std::string& what) {
      if (what == exchange) b.fs.cut_power();
    });
    b.run_through(killing);
    b.fs.restore_power(MemoryFileSystem::Survival::everything());
  };
  const std::string upload = crlf({"U.ZIP 9 set aside"});
  const std::string other = crlf({"X.ZIP 9 other one"});  // as long as the upload
  const std::string upload_name = ".~SFFILES.BBS.up1";
  const struct {
    const char* name;
    std::function<void(MemoryBoard&)> leave;  // what a night cut off left
    std::string want;                         // the listing's entries after the next night
  } cases[] = {
      {"edited in place just before its naming, killed after it: what came back is the "
       "listing as the board changed it",
       [&](MemoryBoard& b) { edit_just_before_the_naming(b, edited_before); }, edited},
      {"a listing sorted already, edited so: what came back is not the new listing, and the "
       "edit is kept",
       [&](MemoryBoard& b) {
         b.fs.put(kDir + "SFFILES.BBS", sorted);
         edit_just_before_the_naming(b, edited);
       },
       edited + crlf({"B.ZIP 2 b"})},
      {"killed before the naming, the listing edited in place since: it is not the new one",
       [&](MemoryBoard& b) {
         FaultyFileSystem killing(b.fs);
         b.run_killed_at(killing, exchange, 1, FaultTiming::Before);
         b.fs.overwrite(kDir + "SFFILES.BBS",
                        crlf({"H1", "H2", "C.ZIP 3 c", "A.ZIP 1 a", "B.ZIP 7 b"}));
       },
       edited},
      {"the form before: a file under an upload's name that is not the upload",
       [&](MemoryBoard& b) {
         b.fs.put(kDir + "FILE_LST.OLD", listing);
         b.fs.remove(kDir + "SFFILES.BBS");
         b.fs.put(kDir + upload_name, other);
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", moved_slot(listing, sorted, {{upload_name, upload}}));
       },
       listing},
      {"the form before: an upload's listing under the name, as long as the sorted one",
       [&](MemoryBoard& b) {
         b.fs.put(kDir + "FILE_LST.OLD", listing);
         const std::string newcomer = crlf({"H1", "H2", "U.ZIP 9 uploaded later"});
         b.fs.put(kDir + "SFFILES.BBS", newcomer);
         std::string sorted_as_long = sorted;
         sorted_as_long.resize(newcomer.size());
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", moved_slot(listing, sorted_as_long, {}));
       },
       listing + crlf({"H1", "H2", "U.ZIP 9 uploaded later"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBoard board;
    board.options = sequential();
    board.add_area(0, kDir, listing);
    board.prepare();
    c.leave(board);
    ASSERT_TRUE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
    const RunResult next = board.run();
    ASSERT_EQ(next.status, 0) << next.log;
    const ListingEntries want = read_entries(c.want, 2);
    const ListingEntries got = read_entries(board.listing(kDir), 2);
    EXPECT_TRUE(want.entries == got.entries) << entry_difference(want, got) << "\n" << next.log;
  }
}

// A record of the form the build before wrote: slots of 256 bytes that know
// the listing and the new one by device and file number. It is recovered as
// far as that allows: a listing whose number it knows is whole; one it
// cannot tell from an upload is kept as the listing, and the backup beside
// it kept too, under a name of its own, so the night does not replace it.
TEST(Recovery, ARecordOfTheFormBeforeIsRecoveredAsFarAsItAllows) {
  const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP"});
  const std::string older = crlf({"H1", "H2", "OLD.ZIP"});
  const std::string kept = kDir + ".~FILE_LST.OLD.kept1";
  const struct {
    const char* name;
    bool listing_there;
    bool numbers_known;
    const char* line;
  } cases[] = {
      {"a listing whose number it knows", true, true, "C:\\FILES\\SFFILES.BBS is whole."},
      {"a listing it cannot tell from an upload", true, false,
       "C:\\FILES\\SFFILES.BBS cannot be told from an upload: both are kept, "
       "C:\\FILES\\FILE_LST.OLD as C:\\FILES\\.~FILE_LST.OLD.kept1."},
      {"a listing moved aside", false, true,
       "Restored C:\\FILES\\SFFILES.BBS from C:\\FILES\\FILE_LST.OLD."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBoard board;
    board.add_area(0, kDir, original);
    board.prepare();
    board.fs.put(kDir + "FILE_LST.OLD", c.listing_there ? older : original);
    if (!c.listing_there) board.fs.remove(kDir + "SFFILES.BBS");
    const FileId id = board.fs.stat(kDir + "FILE_LST.OLD").id;
    const std::uint64_t number =
        c.numbers_known && c.listing_there ? board.fs.stat(kDir + "SFFILES.BBS").id.number : 999;
    const std::string device = std::to_string(id.device) + " ";
    std::string slot = "AREA 1\r\nDIRECTORY " + kDir + "\r\nLISTING " + device +
                       std::to_string(number) + " " + std::to_string(original.size()) +
                       "\r\nSORTED " + device + "998\r\n";
    slot.resize(kEarlierSlotSize, '\x1a');
    std::string record = slot;
    record.resize(8 * kEarlierSlotSize, '\x1a');
    board.fs.put("C:\\BBS\\LISTOMAT.RUN", record);
    const RunResult r = board.run();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find(std::string("Recovering File Area 1 from an interrupted run: ") + c.line),
              std::string::npos)
        << r.log;
    EXPECT_EQ(board.listing(kDir), clean_sort(original));
    EXPECT_EQ(board.fs.has(kept), c.listing_there && !c.numbers_known);
    if (board.fs.has(kept)) {
      EXPECT_EQ(board.fs.get(kept), older);
    }
  }
}

}  // namespace
}  // namespace listomat::test

namespace listomat::test {
namespace {

// Two areas whose directory is one, reached by two paths (a bind mount): the
// second sorts what the first leaves, so the two are never in flight
// together, and a run killed at any moment leaves the next night a record
// that names that directory once: every entry comes out once.
TEST(Recovery, TwoAreasOnOneDirectoryAreNeverInFlightTogether) {
  const std::string listing = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP", "D.ZIP"});
  const auto make = [&](MemoryBoard& b) {
    b.add_area(0, "C:\\FIRST\\", crlf({"H1", "H2", "Z.ZIP", "Y.ZIP"}));
    b.add_area(0, kDir, listing);
    b.fs.add_alias("C:\\ALIAS", "C:\\FILES");
    b.add_area(0, "C:\\ALIAS\\");
    b.add_area(0, "C:\\LAST\\", crlf({"H1", "H2", "X.ZIP", "W.ZIP"}));
    b.prepare();
  };
  MemoryBoard reference;
  make(reference);
  FaultyFileSystem counting(reference.fs);
  // At no operation does the record name both paths' areas at once.
  long together = 0;
  counting.set_hook([&](long, const std::string&) {
    const auto record = reference.fs.on_disk("C:\\BBS\\LISTOMAT.RUN");
    int named = 0;
    for (std::size_t at = 0; record && at < record->size(); at += kRecordSlotSize) {
      const auto slot = parse_progress_slot(record->substr(at, kRecordSlotSize));
      if (slot && (slot->directory == kDir || slot->directory == "C:\\ALIAS\\")) ++named;
    }
    together += named > 1;
  });
  ASSERT_EQ(reference.run_through(counting).status, 0);
  EXPECT_EQ(together, 0) << "operations with both areas of the directory in flight";
  const long operations = counting.operations();
  const std::string sorted = reference.listing(kDir);
  long failures = 0;
  for (long n = 1; n <= operations; ++n) {
    MemoryBoard board;
    make(board);
    FaultyFileSystem killing(board.fs);
    killing.set_hook([&](long at, const std::string&) {
      if (at == n) board.fs.cut_power();
    });
    board.run_through(killing);
    board.fs.restore_power(MemoryFileSystem::Survival::everything());
    const RunResult next = board.run();
    const std::set<std::string> files = board.fs.files();
    const bool hidden_left = std::any_of(files.begin(), files.end(), [](const std::string& f) {
      return f.find("\\.~") != std::string::npos;
    });
    if (next.status == 0 && board.listing(kDir) == sorted && !hidden_left) continue;
    if (++failures <= 3) {
      ADD_FAILURE() << "killed before operation " << n << ": status " << next.status << "\n"
                    << next.log << "\nlisting:\n" << board.listing(kDir);
    }
  }
  EXPECT_EQ(failures, 0) << failures << " of " << operations << " kills";
}

}  // namespace
}  // namespace listomat::test

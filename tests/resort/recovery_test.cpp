// Recovery after an interrupted run: the in-progress record left by a run cut
// off inside an area makes the next run put that area's listing back first.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "io/dos_error.h"
#include "board/progress_slot.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

const std::string kDir = "C:\\FILES\\";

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

// Before a listing moves aside, the record on disk names its area and the
// files a later run needs to tell its listings apart.
TEST(Recovery, RecordIsOnDiskBeforeEachListingMovesAndGoneAfterTheRun) {
  MemoryBoard board;
  board.add_area(0, kDir, crlf({"H1", "H2", "B", "A"}));
  board.add_area(0, "C:\\OTHER\\", crlf({"H1", "H2", "D", "C"}));
  board.prepare();
  FaultyFileSystem watching(board.fs);
  std::vector<std::string> at_moves;
  watching.set_hook([&](long, const std::string& what) {
    for (const std::string& dir : {kDir, std::string("C:\\OTHER\\")}) {
      if (what != "rename " + dir + "SFFILES.BBS " + dir + "FILE_LST.OLD replace") continue;
      // The slot that names the area, whichever it is.
      const auto record = board.fs.on_disk("C:\\BBS\\LISTOMAT.RUN");
      std::optional<ProgressSlot> area;
      for (std::size_t at = 0; record && at < record->size(); at += kRecordSlotSize) {
        const auto slot = parse_progress_slot(record->substr(at, kRecordSlotSize));
        if (slot && slot->directory == dir) area = slot;
      }
      if (!area) {
        at_moves.push_back("no record on disk");
        continue;
      }
      const Content listing = content_of(board.fs.get(dir + "SFFILES.BBS"));
      at_moves.push_back(std::to_string(area->area) + " " + area->directory +
                         (area->listing == listing ? " knows it" : ""));
    }
  });
  ASSERT_EQ(board.run_through(watching).status, 0);
  EXPECT_EQ(at_moves, (std::vector<std::string>{"1 " + kDir + " knows it",
                                                "2 C:\\OTHER\\ knows it"}));
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
}

// Fails every way of putting the listing of kDir back under its name (a hard
// link, a rename, a copy) once the listing has moved aside.
void refuse_put_back(FaultyFileSystem& fs, bool& moved) {
  fs.set_hook([&moved](long, const std::string& what) {
    if (what == "rename " + kDir + "SFFILES.BBS " + kDir + "FILE_LST.OLD replace") moved = true;
    if (!moved) return;
    if (what == "link " + kDir + "FILE_LST.OLD " + kDir + "SFFILES.BBS" ||
        what == "rename " + kDir + "FILE_LST.OLD " + kDir + "SFFILES.BBS" ||
        what == "open " + kDir + ".~SFFILES.BBS.lmtmp create") {
      throw DosError(DosFailure::DiskNotReady);
    }
  });
}

// When the listing cannot be put back, the record is all that tells the next
// run where it is: it stays, at a stop and at recovery alike, until a run
// has made the listing whole.
TEST(Recovery, RecordStaysWhileAListingCannotBePutBack) {
  std::vector<std::string> lines;
  for (int i = 0; i < 700; ++i) lines.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  const std::string too_many = crlf(lines);
  const struct {
    const char* name;
    bool at_recovery;
  } cases[] = {{"at a stop", false}, {"at recovery", true}};
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config.header_lines = "0";
    board.add_area(0, kDir, too_many);
    board.prepare();
    if (c.at_recovery) {
      // What a run killed inside the area leaves.
      board.fs.rename(kDir + "SFFILES.BBS", kDir + "FILE_LST.OLD", Replace::No);
      board.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kDir}));
    }
    FaultyFileSystem faulty(board.fs);
    bool moved = c.at_recovery;
    refuse_put_back(faulty, moved);
    const RunResult r = board.run_through(faulty);
    EXPECT_EQ(r.status, c.at_recovery ? 255 : 6) << c.name << "\n" << r.log;
    EXPECT_NE(r.log.find("the listing is in " + kDir + "FILE_LST.OLD"), std::string::npos)
        << c.name << "\n" << r.log;
    ASSERT_FALSE(board.fs.has(kDir + "SFFILES.BBS")) << c.name;
    ASSERT_TRUE(board.fs.has("C:\\BBS\\LISTOMAT.RUN")) << c.name;
    const auto record = parse_progress_slot(board.fs.get("C:\\BBS\\LISTOMAT.RUN"));
    ASSERT_TRUE(record.has_value()) << c.name;
    EXPECT_EQ(record->directory, kDir) << c.name;

    // A later run that can put it back does so, and then has its stop again.
    const RunResult next = board.run();
    EXPECT_NE(next.log.find("Recovering File Area 1 from an interrupted run: Restored"),
              std::string::npos)
        << c.name << "\n" << next.log;
    EXPECT_EQ(board.listing(kDir), too_many) << c.name;
    EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN")) << c.name;
  }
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


// A run killed inside an area, then the board changed as hosts and operators
// change it: copied to another disk, the backup copied over the listing, a
// freed number handed out again to an upload. The record knows the files by
// what they hold, so the next night keeps every entry once, whatever numbers
// the files have; prepared ahead or not.
TEST(Recovery, TheRecordKnowsTheFilesByWhatTheyHoldWhateverTheirNumbers) {
  const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP"});
  const std::string upload = crlf({"U.ZIP 1 uploaded after the kill"});
  const std::string move = "rename " + kDir + "SFFILES.BBS " + kDir + "FILE_LST.OLD replace";
  const std::string naming = "rename " + kDir + ".~SFFILES.BBS.lmtmp " + kDir + "SFFILES.BBS";
  enum Change { Copied, BackupOverListing, NumberAgain };
  const struct {
    const char* name;
    std::string at;
    FaultTiming when;
    Change change;
  } cases[] = {
      {"killed before the move, the board copied", move, FaultTiming::Before, Copied},
      {"killed after the move, the board copied", move, FaultTiming::After, Copied},
      {"killed after the naming, the board copied", naming, FaultTiming::After, Copied},
      {"killed after the move, the backup copied over the listing", move, FaultTiming::After,
       BackupOverListing},
      {"killed after the naming, the backup copied over the listing", naming,
       FaultTiming::After, BackupOverListing},
      {"killed before the naming, an upload given the new listing's number", naming,
       FaultTiming::Before, NumberAgain},
  };
  const std::string sorted = clean_sort(original);
  const std::string sorted_with_upload = clean_sort(original + upload);
  for (bool ahead : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ahead ? ", prepared ahead" : ", step by step"));
      MemoryBoard board;
      board.options = ahead ? RunOptions{} : sequential();
      board.add_area(0, "C:\\FIRST\\", crlf({"H1", "H2", "Z.ZIP", "Y.ZIP"}));
      board.add_area(0, kDir, original);
      board.prepare();
      FaultyFileSystem killing(board.fs);
      ASSERT_GE(board.run_killed_at(killing, c.at, 1, c.when), 1) << c.at;
      ASSERT_TRUE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
      switch (c.change) {
        case Copied:
          board.fs.renumber();
          break;
        case BackupOverListing:
          board.fs.put(kDir + "SFFILES.BBS", board.backup(kDir));
          break;
        case NumberAgain: {
          const FileId freed = board.fs.stat(kDir + ".~SFFILES.BBS.lmtmp").id;
          board.fs.remove(kDir + ".~SFFILES.BBS.lmtmp");
          board.fs.put(kDir + "SFFILES.BBS", upload);
          board.fs.give_number(kDir + "SFFILES.BBS", freed);
          break;
        }
      }
      const RunResult next = board.run();
      ASSERT_EQ(next.status, 0) << next.log;
      EXPECT_NE(next.log.find("Recovering File Area 2 from an interrupted run: "),
                std::string::npos)
          << next.log;
      EXPECT_EQ(board.listing(kDir), c.change == NumberAgain ? sorted_with_upload : sorted);
      for (const std::string& f : board.fs.files()) {
        EXPECT_EQ(f.find("\\.~"), std::string::npos) << "left behind: " << f;
      }
      EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
    }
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

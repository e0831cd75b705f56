// The re-sort of whole areas, run in process on small boards in memory:
// swap-in and backup policy, loading with continuation lines, write-back with
// long entries, spill and merge, and the put-back of a listing cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "io/channels.h"
#include "resort/entry_order.h"
#include "resort/entry_store.h"
#include "resort/listing_resort.h"
#include "resort/long_entry.h"
#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

const std::string kDir = "C:\\FILES\\";
const std::string M(1, kMarker);

// "NAME.ZIP" padded with its description to exactly `length` characters.
std::string entry_line(const std::string& name, std::size_t length, char fill = 'x') {
  std::string line = name + " ";
  line.resize(length, fill);
  return line;
}

// The entries of a listing as loading joins them (header lines skipped).
std::multiset<std::string> entries_of(const std::string& listing, int header_lines) {
  std::multiset<std::string> out;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t end = listing.find("\r\n", pos);
    if (end == std::string::npos) end = listing.size();
    lines.push_back(listing.substr(pos, end - pos));
    pos = end + 2;
  }
  std::string current;
  bool have = false;
  for (std::size_t i = header_lines; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == kMarker && have) {
      current += l;
      continue;
    }
    if (have && !current.empty()) out.insert(current);
    current = l;
    have = true;
  }
  if (have && !current.empty()) out.insert(current);
  return out;
}

TEST(ResortFlow, SortsEntriesWithTheirContinuationLines) {
  MemoryBoard board;
  const std::string original = crlf({"Header one", "Header two", "ZIP.ZIP 10 zip", "arc.arc 20 arc",
                                     "B.ZIP 5 first", M + "more of B", M + "again", "",
                                     "A.ZIP 100", "A.ZIP  10", "\x81\xE9.ZIP high", "LF.ZIP a\nb"});
  board.add_area(0, kDir, original);
  RunResult r = board.run();
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(board.listing(kDir),
            crlf({"Header one", "Header two", "A.ZIP  10", "A.ZIP 100",
                  "B.ZIP 5 first" + M + "more of B" + M + "again", "LF.ZIP a\nb",
                  "ZIP.ZIP 10 zip", "arc.arc 20 arc", "\x81\xE9.ZIP high"}));
  EXPECT_EQ(board.backup(kDir), original);
  const std::string expected_log =
      "Renaming C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD.\n"
      "Reading File Area 1 listing.\n"
      "File Area: 1  SORTING!\n"
      "File Area: 1  SORTING DONE!\n";
  EXPECT_NE(r.log.find(expected_log), std::string::npos) << r.log;
}

TEST(ResortFlow, LeadingContinuationLineStaysAnEntryOfItsOwn) {
  MemoryBoard board;
  board.config.header_lines = "0";
  board.add_area(0, kDir, crlf({M + "orphan text", "B.ZIP 1", "A.ZIP 2"}));
  ASSERT_EQ(board.run().status, 0);
  EXPECT_EQ(board.listing(kDir), crlf({M + "orphan text", "A.ZIP 2", "B.ZIP 1"}));
}

TEST(ResortFlow, LongEntriesAreBrokenAtTheirMarkers) {
  // A 400-character entry with markers at positions 100, 170 and 340.
  std::string entry = entry_line("LONG.ZIP", 400);
  for (int p : {100, 170, 340}) entry[p - 1] = kMarker;
  MemoryBoard board;
  board.config.header_lines = "0";
  // Loaded as a first line and continuation lines, as a listing holds it.
  board.add_area(0, kDir, crlf({entry.substr(0, 99), entry.substr(99, 70), entry.substr(169),
                                "A.ZIP short"}));
  ASSERT_EQ(board.run().status, 0);
  EXPECT_EQ(board.listing(kDir),
            crlf({"A.ZIP short", entry.substr(0, 169), entry.substr(169, 170), entry.substr(339)}));
}

TEST(ResortFlow, SecondRunUnderEachBackupPolicy) {
  const struct {
    const char* name;
    const char* policy;
    int status;
  } cases[] = {
      {"any other policy replaces the backup", "no", 0},
      {"policy NO stops before touching the area", "NO", 3},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config.backup_policy = c.policy;
    const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", M + "cont", "B.ZIP"});
    board.add_area(0, kDir, original);
    // The first run finds no backup, whatever the policy.
    ASSERT_EQ(board.run().status, 0) << c.name;
    const std::string first = board.listing(kDir);
    RunResult second = board.run();
    EXPECT_EQ(second.status, c.status) << c.name;
    EXPECT_EQ(board.listing(kDir), first) << c.name << ": a listing re-sorted twice stays the same";
    if (c.status == 0) {
      EXPECT_EQ(board.backup(kDir), first) << c.name;
    } else {
      EXPECT_EQ(board.backup(kDir), original) << c.name;
      EXPECT_NE(second.log.find("FILE_LST.OLD EXIST! You must remove all FILE_LST.OLD"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(ResortFlow, FailuresThatAreNotAnExistingBackupAreReportedAsTheyAre) {
  const struct {
    const char* name;
    const char* policy;
    bool make_directory;
    const char* message;
  } cases[] = {
      {"listing missing, policy YES", "YES", true,
       "File not found: rename C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD"},
      {"listing missing, policy NO", "NO", true,
       "File not found: rename C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD"},
      {"directory missing", "YES", false,
       "Path not found: rename C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD"},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config.backup_policy = c.policy;
    if (c.make_directory) board.fs.add_directory("C:\\FILES");
    board.add_area(0, kDir);
    RunResult r = board.run();
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_NE(r.log.find(c.message), std::string::npos) << c.name << "\n" << r.log;
    EXPECT_EQ(r.log.find("FILE_LST.OLD EXIST"), std::string::npos) << c.name;
  }
}

// An empty area, or one not yet filled up to its header lines, must not end
// the night for every area after it: its lines are all header lines.
TEST(ResortFlow, ListingShorterThanItsHeaderLinesIsKeptAsItIs) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", {}},
      {"one line of three", {"== New area =="}},
      {"exactly the header lines", {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config.header_lines = "3";
    board.add_area(0, kDir, crlf(c.lines));
    board.add_area(0, "C:\\OTHER\\", crlf({"h1", "h2", "h3", "B", "A"}));
    RunResult r = board.run();
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.log;
    EXPECT_EQ(board.listing(kDir), crlf(c.lines)) << c.name;
    EXPECT_EQ(board.listing("C:\\OTHER\\"), crlf({"h1", "h2", "h3", "A", "B"})) << c.name;
    const std::string master = board.fs.get("C:\\BBS\\ALLFILES.TXT");
    EXPECT_NE(master.find(board.header + crlf(c.lines) + crlf({"h1", "h2", "h3", "A", "B"})),
              std::string::npos)
        << c.name << "\n" << master;
  }
}

// A stop or failure while the listing is sorted leaves it as it was: it
// never left its name, and nothing the area made is left.
TEST(ResortFlow, ListingCutShortIsLeftAsItWas) {
  const struct {
    const char* name;
    std::string listing;
    std::string header_lines;
    int status;
    const char* message;
  } cases[] = {
      // Sorting would move the Ctrl-Z among the entries and hide the ones
      // after it from the board.
      {"data after a Ctrl-Z", crlf({"H", "B.ZIP"}) + "\x1a" + crlf({"A.ZIP hidden"}), "1", 255,
       "Data follows a Ctrl-Z: read C:\\FILES\\SFFILES.BBS"},
      {"more entries than the table holds",
       [] {
         std::vector<std::string> lines;
         for (int i = 0; i < 700; ++i) lines.push_back("F" + std::to_string(1000 + i) + ".ZIP");
         return crlf(lines);
       }(),
       "0", 6, "LISTOMAT is not able to handle over 700 files!"},
      {"an entry joined past the longest line",
       [] {
         std::vector<std::string> lines{"BIG.ZIP"};
         for (int i = 0; i < 5; ++i) lines.push_back(M + std::string(7000, 'y'));
         return crlf(lines);
       }(),
       "0", 255, "Entry longer than 32766 characters"},
  };
  for (const auto& c : cases) {
    for (bool later : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (later ? ", last night's backup there" : ""));
      MemoryBoard board;
      board.config.header_lines = c.header_lines;
      board.add_area(0, kDir, c.listing);
      board.prepare();
      if (later) board.fs.put(kDir + "FILE_LST.OLD", "last night\r\n");
      const std::set<std::string> before = board.fs.files();
      RunResult r = board.run();
      EXPECT_EQ(r.status, c.status);
      EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
      EXPECT_EQ(r.log.find("Restored"), std::string::npos) << r.log;
      EXPECT_EQ(board.listing(kDir), c.listing);
      if (later) {
        EXPECT_EQ(board.backup(kDir), "last night\r\n");
      }
      EXPECT_EQ(board.fs.files(), before) << "nothing made by the area is left";
    }
  }
}

// The store's free space for this board, counted the way the run counts it:
// the configuration's seven text items, the base directory, the command
// argument, the configuration path, the area directory, the listing name, the
// listing, backup and re-pass paths and the two chunk file names.
long free_space_for_board(const ConfigItems& c) {
  const std::string texts[] = {"Reserved one", "Reserved two", c.data_directory,
                               c.cdrom_directory, c.master_header, c.master_list,
                               c.backup_policy, "C:\\BBS", "LISTOMAT.CFG",
                               "C:\\BBS\\LISTOMAT.CFG", kDir, "SFFILES.BBS",
                               kDir + "SFFILES.BBS", kDir + "FILE_LST.OLD",
                               kDir + "LISTOMA3.TMP", "C:\\BBS\\listoma1.tmp",
                               "C:\\BBS\\listoma2.tmp"};
  long free = kStoreSize - kStoreHeader - kHandleSize * (17 + kTableSlots);
  for (const auto& t : texts) free -= text_cost(t.size());
  return free;
}

// Where the file system cannot swap two names, the listing keeps a further
// name first (a hard link, else a copy) and the new listing is renamed over
// it; the night leaves what a swapping one leaves, and a line uploaded
// between the further name and the rename is taken in.
TEST(ResortFlow, WithoutSwappingNamesTheListingKeepsAFurtherNameFirst) {
  const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP"});
  const std::string upload = crlf({"U.ZIP uploaded as the names change"});
  const struct {
    const char* name;
    bool links;
    bool upload;
  } cases[] = {
      {"a hard link", true, false},
      {"a copy", false, false},
      {"a hard link, an upload before the rename", true, true},
  };
  MemoryBoard reference;
  reference.add_area(0, kDir, original + (std::string(upload)));
  ASSERT_EQ(reference.run().status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBoard board;
    board.add_area(0, kDir, original);
    board.prepare();
    board.fs.put(kDir + "FILE_LST.OLD", "last night\r\n");
    board.fs.refuse_exchange();
    board.fs.refuse_links(!c.links);
    FaultyFileSystem watching(board.fs);
    bool uploaded = !c.upload;
    watching.set_hook([&](long, const std::string& what) {
      if (!uploaded && what == "rename " + kDir + ".~SFFILES.BBS.lmtmp " + kDir + "SFFILES.BBS replace") {
        uploaded = true;
        auto f = board.fs.open(kDir + "SFFILES.BBS", OpenMode::Append);
        f->write(upload.data(), upload.size());
      }
    });
    const RunResult r = board.run_through(watching);
    ASSERT_EQ(r.status, 0) << r.log;
    if (c.upload) {
      EXPECT_EQ(board.listing(kDir), reference.listing(kDir));
      EXPECT_EQ(board.backup(kDir), original + upload);
      EXPECT_NE(r.log.find("File Area: 1  took in 1 line uploaded during the run."),
                std::string::npos)
          << r.log;
    } else {
      EXPECT_EQ(board.listing(kDir), crlf({"H1", "H2", "A.ZIP", "B.ZIP", "C.ZIP"}));
      EXPECT_EQ(board.backup(kDir), original);
    }
    for (const std::string& f : board.fs.files()) {
      EXPECT_EQ(f.find("\\.~"), std::string::npos) << "left behind: " << f;
    }
  }
}

TEST(ResortFlow, ListingOfEqualEntriesSpillsWhereTheStoreRunsLow) {
  MemoryBoard probe;
  probe.config.header_lines = "0";
  // Entries of 100 characters take 104 bytes each; the spill comes before the
  // first line read once the free space is 1000 bytes or less.
  const long per_entry = text_cost(100);
  const long fit = (free_space_for_board(probe.config) - kSpillThreshold + per_entry - 1) / per_entry;
  EXPECT_GT(fit * 100, 60000);
  EXPECT_LT(fit * 100, 63000);
  // An entry joined from a line and a continuation line takes what the whole
  // entry takes, not what its pieces took one by one: it spills at the same
  // entry as entries of whole lines.
  const std::string joined_first = entry_line("SAME.ZIP", 60);
  const std::string joined_rest = M + std::string(39, 'c');
  for (bool joined : {false, true}) {
    for (long count : {fit, fit + 1}) {
      std::vector<std::string> lines;
      for (long i = 0; i < count; ++i) {
        if (joined) {
          lines.push_back(joined_first);
          lines.push_back(joined_rest);
        } else {
          lines.push_back(entry_line("SAME.ZIP", 100));
        }
      }
      MemoryBoard board;
      board.config.header_lines = "0";
      board.add_area(0, kDir, crlf(lines));
      RunResult r = board.run();
      ASSERT_EQ(r.status, 0) << count << "\n" << r.log;
      const bool spilled = r.log.find("Large file listing.") != std::string::npos;
      EXPECT_EQ(spilled, count > fit) << count << (joined ? " joined" : "") << " entries";
      const std::string entry = joined ? joined_first + joined_rest : entry_line("SAME.ZIP", 100);
      EXPECT_EQ(board.listing(kDir), crlf(std::vector<std::string>(count, entry))) << count;
    }
  }
}

// Slot n, one past the last entry, must stay inside the table of 701 slots:
// 699 entries are sorted, a 700th is the too-many-files stop.
TEST(ResortFlow, AnAreaHoldsAtMost699Entries) {
  for (int count : {699, 700}) {
    std::vector<std::string> lines;
    for (int i = count; i > 0; --i) lines.push_back("F" + std::to_string(1000 + i) + ".ZIP");
    MemoryBoard board;
    board.config.header_lines = "0";
    board.add_area(0, kDir, crlf(lines));
    RunResult r = board.run();
    EXPECT_EQ(r.status, count == 699 ? 0 : 6) << count << "\n" << r.log;
    std::sort(lines.begin(), lines.end());
    if (count == 699) {
      EXPECT_EQ(board.listing(kDir), crlf(lines));
    }
  }
}

// A listing too large for the store: 640 entries in descending order, every
// tenth with continuation lines and every fiftieth long enough to be broken
// again after the merge; and the new listing its re-sort must give.
struct SpillingListing {
  std::string original;
  std::string sorted;
};

SpillingListing spilling_listing() {
  std::vector<std::string> lines{"Header A", "Header B"};
  std::vector<std::string> expected_entries;
  for (int i = 639; i >= 0; --i) {
    std::string name = "F" + std::to_string(10000 + i) + ".ZIP";
    std::string first = entry_line(name, 95);
    std::string entry = first;
    lines.push_back(first);
    if (i % 10 == 0) {
      for (const char* more : {"second line of the description", "third line"}) {
        lines.push_back(M + more);
        entry += M + more;
      }
    }
    if (i % 50 == 0) {
      std::string tail = M + std::string(100, 'z');
      lines.push_back(tail);
      entry += tail;
    }
    expected_entries.push_back(entry);
  }
  std::sort(expected_entries.begin(), expected_entries.end(),
            [](const std::string& a, const std::string& b) { return compare_entries(a, b) < 0; });
  std::vector<std::string> expected{"Header A", "Header B"};
  for (const auto& e : expected_entries) {
    for (const auto& piece : split_long_entry(e)) expected.push_back(piece);
  }
  return {crlf(lines), crlf(expected)};
}

TEST(ResortFlow, LargeListingSpillsIntoTwoChunksAndMerges) {
  MemoryBoard board;
  const SpillingListing listing = spilling_listing();
  board.add_area(0, kDir, listing.original);
  RunResult r = board.run();
  ASSERT_EQ(r.status, 0) << r.log;

  EXPECT_EQ(board.listing(kDir), listing.sorted);
  EXPECT_EQ(board.backup(kDir), listing.original);
  EXPECT_TRUE(appear_in_order(r.log, {"Large file listing. Starting breakdown file 1 of 2.\n",
                                     "Sorting large file list. (1 of 2) DONE!\n",
                                     "Saving Large file list. (1 of 2) DONE!\n",
                                     "Large file listing. Starting breakdown file 2 of 2.\n",
                                     "Sorting large file list. (2 of 2) DONE!\n",
                                     "Saving Large file list. (2 of 2) DONE!\n",
                                     "Merging and sorting large file list 1 and 2.\n", "Done!\n",
                                     "File Area: 1  SORTING DONE!\n"}));
  for (const std::string& f : board.fs.files()) {
    EXPECT_EQ(f.find("\\LISTOMA"), f.find("\\LISTOMAT.")) << "left behind: " << f;
  }
  // Sorted once more, the listing stays as it is.
  ASSERT_EQ(board.run().status, 0);
  EXPECT_EQ(board.listing(kDir), listing.sorted);
}

// The chunk files are written as before, but the merge takes each chunk as
// it was written, from memory: nothing done to a chunk file after its
// writing reaches the new listing, and neither file is opened again.
TEST(ResortFlow, TheMergeTakesTheChunksAsTheyWereWritten) {
  MemoryBoard board;
  const SpillingListing listing = spilling_listing();
  board.add_area(0, kDir, listing.original);
  FaultyFileSystem watching(board.fs);
  std::vector<std::string> chunk_operations;
  std::string first_chunk;
  watching.set_hook([&](long, const std::string& what) {
    if (what.find("LISTOMA1.TMP") != std::string::npos ||
        what.find("LISTOMA2.TMP") != std::string::npos) {
      chunk_operations.push_back(what);
    }
    // Chunk 1 is complete once chunk 2 is made: it is spoiled on disk.
    if (what == "open C:\\BBS\\LISTOMA2.TMP create") {
      first_chunk = board.fs.get("C:\\BBS\\LISTOMA1.TMP");
      board.fs.put("C:\\BBS\\LISTOMA1.TMP", "SPOILED.ZIP 1 not from the listing\r\n");
    }
  });
  const RunResult r = board.run_through(watching);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(board.listing(kDir), listing.sorted);
  EXPECT_NE(first_chunk.find("F10639.ZIP"), std::string::npos) << "chunk 1 was written";
  for (const std::string& what : chunk_operations) {
    EXPECT_EQ(what.find(" read"), std::string::npos) << what;
  }
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMA1.TMP"));
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMA2.TMP"));
}

TEST(ResortFlow, ListingNeedingAThirdChunkStopsAndIsPutBack) {
  MemoryBoard board;
  board.config.header_lines = "0";
  // 600 entries of 250 characters: the store runs low a second time with
  // lines left, long before the table is full.
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back(entry_line("G" + std::to_string(1000 + i), 250));
  const std::string original = crlf(lines);
  board.add_area(0, kDir, original);
  RunResult r = board.run();
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_EQ(board.listing(kDir), original);
}

TEST(ResortFlow, InterruptInsideAnAreaPutsTheListingBack) {
  const struct {
    const char* name;
    int signal_number;
    int status;
  } cases[] = {{"Ctrl-C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
  for (const auto& c : cases) {
    MemoryBoard board;
    board.options = sequential();  // the area worked on step by step in its turn
    const std::string original = crlf({"H1", "H2", "B.ZIP", "A.ZIP"});
    board.add_area(0, kDir, original);
    board.prepare();
    FaultyFileSystem watching(board.fs);
    // The signal arrives while the new listing is being written.
    watching.set_hook([&](long, const std::string& what) {
      if (what == "open C:\\FILES\\.~SFFILES.BBS.lmtmp create") request_interrupt(c.signal_number);
    });
    RunResult r = board.run_through(watching);
    request_interrupt(0);
    EXPECT_EQ(r.status, c.status) << c.name;
    // The line says where the signal came, and that the listing is whole.
    EXPECT_NE(r.log.find(std::string("Interrupted by ") + c.name + " in File Area 1, before "),
              std::string::npos)
        << c.name << "\n" << r.log;
    EXPECT_NE(r.log.find(": C:\\FILES\\SFFILES.BBS is whole.\n"), std::string::npos)
        << c.name << "\n" << r.log;
    EXPECT_EQ(board.listing(kDir), original) << c.name;
    EXPECT_EQ(board.fs.files(), (std::set<std::string>{"C:\\BBS\\HEADER.TXT", "C:\\BBS\\LISTOMAT.CFG",
                                                      "C:\\BBS\\SFFAREA.DAT", kDir + "SFFILES.BBS"}))
        << c.name << ": nothing of the area was left";
  }
}

TEST(ResortFlow, NoEntryIsLostWhateverFileOperationFails) {
  // One small area that spills, so every kind of step is in the run.
  std::vector<std::string> lines{"Header"};
  for (int i = 0; i < 660; ++i) {
    lines.push_back(entry_line("E" + std::to_string(5000 - i), 96));
    if (i % 7 == 0) lines.push_back(M + "continued");
  }
  const std::string original = crlf(lines);
  const auto original_entries = entries_of(original, 1);

  long total = 0;
  std::vector<std::string> what;  // every operation of a clean run
  std::string sorted;             // and the listing it leaves
  {
    MemoryBoard clean;
    clean.config.header_lines = "1";
    clean.add_area(0, kDir, original);
    clean.prepare();
    FaultyFileSystem counting(clean.fs);
    counting.set_hook([&](long, const std::string& op) { what.push_back(op); });
    ASSERT_EQ(clean.run_through(counting).status, 0);
    total = counting.operations();
    sorted = clean.listing(kDir);
  }
  ASSERT_GT(total, 20);
  for (long n = 1; n <= total; ++n) {
    MemoryBoard board;
    board.config.header_lines = "1";
    board.add_area(0, kDir, original);
    board.prepare();
    FaultyFileSystem faulty(board.fs);
    faulty.fail_at(n, DosFailure::DiskFull);
    RunResult r = board.run_through(faulty);
    SCOPED_TRACE("failing operation " + std::to_string(n) + ": " + what[n - 1]);
    // A failure while the area was prepared ahead is met again in its turn
    // (or, once only, not at all): an ending that tells of success must
    // then have the sorted listing to show for it.
    if (r.status == 0) {
      EXPECT_EQ(board.listing(kDir), sorted) << r.log;
    }
    const bool has_listing = board.fs.has(kDir + "SFFILES.BBS");
    const bool has_backup = board.fs.has(kDir + "FILE_LST.OLD");
    ASSERT_TRUE(has_listing || has_backup);
    // The listing is either untouched, re-sorted whole, or put back.
    const std::string kept = has_listing ? board.listing(kDir) : board.backup(kDir);
    EXPECT_EQ(entries_of(kept, 1), original_entries) << r.log;
    for (const char* tmp : {"C:\\BBS\\LISTOMA1.TMP", "C:\\BBS\\LISTOMA2.TMP",
                            "C:\\FILES\\LISTOMA3.TMP"}) {
      EXPECT_FALSE(board.fs.has(tmp)) << tmp << "\n" << r.log;
    }
  }
}

}  // namespace
}  // namespace listomat::test

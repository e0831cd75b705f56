// A whole run on a complete sample board, with each of its file operations in
// turn made to fail: the run must end through the stop or the failure report
// that the failing step calls for, keep every entry of every listing, leave no
// temporary file for the next run to trip over, and the next run without
// faults must end as a clean run on the untouched board does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/dos_error.h"
#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);
const std::string kMaster = "C:\\BBS\\ALLFILES.TXT";
const std::string kHeader = "C:\\BBS\\HEADER.TXT";
const std::string kRecord = "C:\\BBS\\LISTOMAT.RUN";
const std::string kCdromDirectory = "D:\\LISTS\\";
const std::string kCdromListing = "D:\\LISTS\\SFFILES.3";
constexpr std::size_t kHeaderLines = 2;

constexpr int kMissingInformation = 4;
constexpr int kMergeFailed = 5;
constexpr int kCdromStop = 7;
constexpr int kFailureReport = 255;

// "NAME.ZIP" padded with its description to exactly `length` characters.
std::string entry_line(const std::string& name, std::size_t length, char fill = '.') {
  std::string line = name + " ";
  line.resize(length, fill);
  return line;
}

struct SampleArea {
  std::int16_t access_word;
  std::string directory;
  std::string listing;  // none for the CD-ROM area
  bool resorted;
};

// The sample board: small re-sorted areas with continuation lines and long
// entries, a CD-ROM area in the middle, a listing large enough to spill into
// two chunks and be merged, a skipped area and one more area after them all.
struct SampleBoard {
  std::vector<SampleArea> areas;
  std::string cdrom_listing;

  SampleBoard() {
    // Broken at write-back before the marker of its 80-character line, the
    // first marker 160 or more characters into the entry.
    const std::string long_game = entry_line("LONGGAME.ZIP 300000 01-01-94", 120, 'g');
    const std::string long_tool = entry_line("ARJ.EXE 117000 02-02-94", 150, 't');
    areas.push_back({0, "C:\\FILES\\GAMES\\",
                     crlf({"== Games ==", "   uploaded by the sysop",
                           "ZORK.ZIP 92160 01-02-94 Text adventure",
                           "DOOM.ZIP 2048000 12-10-93 First episode", M + "Needs a 386",
                           M + "and 4 MB of memory", "",
                           long_game, M + std::string(90, 'h'), M + std::string(80, 'i'),
                           M + std::string(70, 'j'),
                           "chess.arc 1000 chess in lower case",
                           "\x81" "BER.ZIP 500 code page name",
                           entry_line("WIDE.ZIP 7000 a long line without markers", 170, 'w'),
                           "ARCADE.ZIP 3000 arcade"}),
                     true});
    areas.push_back({0, "C:\\FILES\\UTILS\\",
                     crlf({"-- Utilities --", "-----------------",
                           "PKZ204G.EXE 202574 archiver", M + "the one everybody uses",
                           "LIST.COM 10000 file viewer",
                           long_tool, M + std::string(100, 'u'), M + std::string(100, 'v'),
                           "", "A.ZIP 1 same start", "a.zip 1 same start"}),
                     true});
    areas.push_back({0, "D:\\CD\\", "", false});
    cdrom_listing = crlf({"CD-ROM volume one", "", "CDGAME.ZIP 650000 on the disc",
                          M + "straight from the disc", "CDTOOL.ZIP 1200 tool"});
    {
      // 640 entries of 95 characters in descending order, every tenth with
      // continuation lines and every fiftieth long enough to be broken again.
      std::vector<std::string> lines{"== Big area ==", "   every upload since 1990"};
      for (int i = 639; i >= 0; --i) {
        lines.push_back(entry_line("F" + std::to_string(10000 + i) + ".ZIP", 95));
        if (i % 10 == 0) {
          lines.push_back(M + "second line of the description");
          lines.push_back(M + "third line");
        }
        if (i % 50 == 0) lines.push_back(M + std::string(100, 'z'));
      }
      areas.push_back({0, "C:\\FILES\\BIG\\", crlf(lines), true});
    }
    areas.push_back({200, "C:\\FILES\\SKIP\\", crlf({"Sysop only", "----------", "B.ZIP", "A.ZIP"}),
                     false});
    areas.push_back({0, "C:\\FILES\\NEW\\",
                     crlf({"New uploads", "===========", "Y.ZIP 1 why", "X.ZIP 2 ex",
                           M + "more of X"}),
                     true});
  }

  // A fresh board on its own memory file system: boards must never share
  // file bytes, since appending changes them in place. On a later night the
  // re-sorted areas hold the backups of the night before and the master list
  // of that night is there.
  void put_on(MemoryBoard& b, bool later_night) const {
    b.config.first_cdrom = "3";
    b.config.last_cdrom = "3";
    b.config.cdrom_directory = kCdromDirectory;
    b.config.header_lines = std::to_string(kHeaderLines);
    b.header = crlf({"Master list of the board", "All areas, sorted nightly"});
    for (const SampleArea& a : areas) {
      if (a.listing.empty()) {
        b.add_area(a.access_word, a.directory);
      } else {
        b.add_area(a.access_word, a.directory, a.listing);
      }
      if (later_night && a.resorted) {
        b.fs.put(a.directory + "FILE_LST.OLD", crlf({"Last night", "----------", "OLD.ZIP gone"}));
      }
    }
    if (later_night) b.fs.put(kMaster, crlf({"last night's master list"}));
    b.fs.add_directory("D:\\LISTS");
    b.fs.put(kCdromListing, cdrom_listing);
    b.prepare();
  }
};

ListingEntries read_entries(const std::string& listing) {
  return listomat::test::read_entries(listing, kHeaderLines);
}

// The first path an operation names: "rename A B" gives A. A file being
// written under a hidden name stands for the name it will take, which is
// the one the operator is told of: "C:\F\.~SFFILES.BBS.lmtmp" gives
// "C:\F\SFFILES.BBS".
std::string path_of_operation(const std::string& what) {
  std::istringstream words(what);
  std::string verb, path;
  words >> verb >> path;
  const std::size_t slash = path.rfind('\\');
  if (slash != std::string::npos && path.compare(slash + 1, 2, ".~") == 0) {
    const std::size_t tag = path.rfind('.');
    path = path.substr(0, slash + 1) + path.substr(slash + 3, tag - slash - 3);
  }
  return path;
}

// The exit status a failure of each operation of a clean run calls for,
// told from the operations as the faulty file system names them ("open
// C:\\BBS\\.~ALLFILES.TXT.lmtmp create", "write ...", ...). The master-list
// start works while the master header is open; the master append writes an
// area's text to the master list; the CD-ROM copy reads a CD-ROM listing
// into it; and the master list's naming at the end is the merge that
// failed. A look-up (or removal of a leftover) made for an opening belongs to
// that opening's step; a look at an area's directory by the start-up check
// that fails leaves the area to its turn. Every other operation ends the run
// through the failure report.
std::vector<int> expected_statuses(const std::vector<std::string>& ops) {
  struct Op {
    std::string verb, path, second, dos;
  };
  std::vector<Op> parsed;
  for (const std::string& what : ops) {
    std::istringstream words(what);
    Op op;
    words >> op.verb >> op.path >> op.second;
    op.dos = path_of_operation(what);
    parsed.push_back(op);
  }
  auto starts = [](const std::string& s, const std::string& head) {
    return s.rfind(head, 0) == 0;
  };
  bool header_open = false, cdrom_open = false;
  auto open_status = [&](const Op& op) {
    if (op.dos == kHeader || op.dos == kMaster) return kMissingInformation;
    if (starts(op.dos, kCdromDirectory)) return kCdromStop;
    return kFailureReport;
  };
  std::vector<int> statuses;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const Op& op = parsed[i];
    int status = kFailureReport;
    if (op.verb == "open") {
      status = open_status(op);
    } else if (op.verb == "stat" && op.dos == kMaster && op.path != kMaster) {
      // The master list's start looks for a hidden name to write it under.
      status = kMissingInformation;
    } else if (op.verb == "stat" && op.path.back() == '\\' && op.path != "C:\\BBS\\") {
      // The start-up check's look at an area's directory: one it cannot
      // make leaves the area to its turn, which meets what is wrong.
      status = 0;
    } else if (op.verb == "stat" || op.verb == "remove") {
      // The opening this look-up is made for, if any.
      for (std::size_t k = i + 1; k < parsed.size(); ++k) {
        const Op& next = parsed[k];
        if (next.dos != op.dos) break;
        if (next.verb == "open") {
          status = open_status(next);
          break;
        }
        if (next.verb != "stat" && next.verb != "remove") break;
      }
    } else if (op.verb == "rename" || op.verb == "sync_dir") {
      const bool naming_master =
          op.verb == "rename" ? op.dos == kMaster
                              : i > 0 && parsed[i - 1].verb == "rename" && parsed[i - 1].dos == kMaster;
      if (naming_master) status = kMergeFailed;
    } else if (op.dos == kMaster) {
      status = header_open ? kMissingInformation
               : cdrom_open ? kCdromStop
                            : kMergeFailed;
    } else if (op.dos == kHeader) {
      status = kMissingInformation;
    } else if (starts(op.dos, kCdromDirectory)) {
      status = kCdromStop;
    }
    statuses.push_back(status);
    // What is open after this operation.
    const bool opening = op.verb == "open";
    const bool closing = op.verb == "close";
    if (opening || closing) {
      if (op.dos == kHeader) header_open = opening;
      if (starts(op.dos, kCdromDirectory)) cdrom_open = opening;
    }
  }
  return statuses;
}

const char* first_stop_line(int status) {
  switch (status) {
    case kMissingInformation: return "Missing information file!";
    case kMergeFailed: return "Merging has failed!";
    case kCdromStop: return "Error in Configuration file! Unable to read SFFILES.3";
  }
  return nullptr;
}

// What a clean run on the untouched board leaves.
struct Reference {
  long operations = 0;
  std::vector<std::string> what;            // every operation, in order
  std::map<std::string, std::string> listings;  // re-sorted listings by directory
  std::string master;
  std::set<std::string> files_before;       // every file of the untouched board
};

struct Case {
  const char* name;
  DosFailure failure;
  bool later_night;
  FaultTiming timing = FaultTiming::Before;
  // Areas prepared ahead of their turn, as the program does; else each area
  // is worked on step by step in its turn, and every failure has one ending.
  bool ahead = false;
};

// Shown by name when a case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    {"DiskFull", DosFailure::DiskFull, false},
    {"AccessError", DosFailure::AccessError, false},
    {"DiskNotReady", DosFailure::DiskNotReady, false},
    {"DiskFullOnALaterNight", DosFailure::DiskFull, true},
    {"AccessErrorOnALaterNight", DosFailure::AccessError, true},
    {"DiskNotReadyOnALaterNight", DosFailure::DiskNotReady, true},
    // The operation takes effect and then reports a failure, as a rename
    // whose directory cannot be flushed does.
    {"DiskNotReadyAfterTheEffect", DosFailure::DiskNotReady, false, FaultTiming::After},
    {"DiskFullAfterTheEffectOnALaterNight", DosFailure::DiskFull, true, FaultTiming::After},
    // With areas prepared ahead: a failure met while an area is prepared is
    // met again in its turn, where the area is worked on step by step (or,
    // a failure of one moment, not at all): the run may then end as a clean
    // one, but only with the board a clean run leaves.
    {"DiskFullAhead", DosFailure::DiskFull, false, FaultTiming::Before, true},
    {"DiskNotReadyAheadOnALaterNight", DosFailure::DiskNotReady, true, FaultTiming::Before, true},
    {"DiskNotReadyAfterTheEffectAhead", DosFailure::DiskNotReady, false, FaultTiming::After, true},
    {"DiskFullAfterTheEffectAheadOnALaterNight", DosFailure::DiskFull, true, FaultTiming::After,
     true},
};

RunOptions options_for(bool ahead) { return ahead ? RunOptions{} : sequential(); }

// The clean run on the untouched board, made once, through a faulty file
// system that fails nowhere, so its operations are counted and named.
struct CleanRun {
  RunResult result;
  Reference ref;
};

const SampleBoard& sample() {
  static const SampleBoard board;
  return board;
}

CleanRun make_clean_run(bool later_night, bool ahead) {
  CleanRun c;
  MemoryBoard clean;
  clean.options = options_for(ahead);
  sample().put_on(clean, later_night);
  c.ref.files_before = clean.fs.files();
  FaultyFileSystem counting(clean.fs);
  counting.set_hook([&c](long, const std::string& what) { c.ref.what.push_back(what); });
  c.result = clean.run_through(counting);
  c.ref.operations = counting.operations();
  for (const SampleArea& a : sample().areas) {
    if (a.resorted && clean.fs.has(a.directory + "SFFILES.BBS")) {
      c.ref.listings[a.directory] = clean.listing(a.directory);
    }
  }
  if (clean.fs.has(kMaster)) c.ref.master = clean.fs.get(kMaster);
  return c;
}

const CleanRun& clean_run(bool later_night, bool ahead = false) {
  static const CleanRun first = make_clean_run(false, false);
  static const CleanRun later = make_clean_run(true, false);
  static const CleanRun first_ahead = make_clean_run(false, true);
  static const CleanRun later_ahead = make_clean_run(true, true);
  if (ahead) return later_night ? later_ahead : first_ahead;
  return later_night ? later : first;
}

// The clean run goes through every kind of step, so the sweep below meets a
// failure in each of them.
TEST(EveryFault, SampleBoardRunsEveryStep) {
  const RunResult& r = clean_run(false).result;
  const Reference& ref = clean_run(false).ref;
  ASSERT_EQ(r.status, 0) << r.log;
  const char* messages[] = {
      "Reading File Area 1 listing.\n",
      "Merging file record: 1 into C:\\BBS\\ALLFILES.TXT.\n",
      "Merging/Sorting CDROM Area: 3  DONE!\n",
      "Large file listing. Starting breakdown file 2 of 2.\n",
      "Merging and sorting large file list 1 and 2.\n",
      "File Area: 6  Merging DONE!\n",
  };
  for (const char* m : messages) EXPECT_NE(r.log.find(m), std::string::npos) << m << r.log;
  EXPECT_EQ(r.log.find("Area: 5"), std::string::npos) << "the skipped area\n" << r.log;
  std::set<std::string> touched;
  for (const std::string& what : ref.what) touched.insert(path_of_operation(what));
  for (const char* path : {"C:\\BBS\\LISTOMA1.TMP", "C:\\BBS\\LISTOMA2.TMP",
                           "C:\\BBS\\LISTOMAT.RUN",
                           "D:\\LISTS\\SFFILES.3", "C:\\BBS\\HEADER.TXT"}) {
    EXPECT_EQ(touched.count(path), 1u) << path;
  }
  // Long entries are broken at write-back, and read back whole.
  const std::string games = ref.listings.at("C:\\FILES\\GAMES\\");
  EXPECT_NE(games.find(std::string(90, 'h') + "\r\n" + M + std::string(80, 'i')),
            std::string::npos)
      << games;
  EXPECT_EQ(read_entries(games), read_entries(sample().areas[0].listing));
  // A later night replaces the backups and ends as the first night does.
  const CleanRun& later = clean_run(true);
  ASSERT_EQ(later.result.status, 0) << later.result.log;
  EXPECT_EQ(later.ref.listings, ref.listings);
  EXPECT_EQ(later.ref.master, ref.master);
  EXPECT_GT(later.ref.operations, ref.operations);
}

class OperationFails : public ::testing::TestWithParam<Case> {};

TEST_P(OperationFails, NoEntryIsLostAndTheNextRunEndsClean) {
  const Case& c = GetParam();
  const CleanRun& clean = clean_run(c.later_night, c.ahead);
  const Reference& ref = clean.ref;
  ASSERT_EQ(clean.result.status, 0) << clean.result.log;
  ASSERT_GT(ref.operations, 100);
  const std::string message(failure_message(c.failure));
  const auto started = std::chrono::steady_clock::now();

  std::map<int, long> endings;  // exit status -> runs that ended with it
  long record_left = 0, kept_in_backup = 0;
  std::vector<long> failing;
  for (long n = 1; n <= ref.operations; ++n) {
    MemoryBoard board;
    board.options = options_for(c.ahead);
    sample().put_on(board, c.later_night);
    FaultyFileSystem faulty(board.fs);
    faulty.fail_at(n, c.failure, c.timing);
    const std::vector<int> statuses = expected_statuses(ref.what);
    std::string failing_what;
    int expected = kFailureReport;
    long last_record_removal = 0;
    faulty.set_hook([&](long at, const std::string& what) {
      const int status = at <= static_cast<long>(statuses.size()) ? statuses[at - 1] : 0;
      if (at == n) {
        failing_what = what;
        expected = status;
      }
      if (what == "remove " + kRecord) last_record_removal = at;
    });
    const RunResult r = board.run_through(faulty);
    ++endings[r.status];
    // A failure planned after the effect of an operation that failed by
    // itself (a rename onto a backup that exists) never comes: the run goes
    // on as a clean one does, and must end as one.
    const bool failed_here = faulty.failures_thrown() > 0;
    if (!failed_here) expected = 0;
    // Ahead, and where a failure leaves the night to go on, an ending of
    // success is weighed by the board it leaves (below).
    const bool met_again_or_not = (c.ahead || expected == 0) && r.status == 0;
    if (met_again_or_not) expected = 0;

    std::vector<std::string> problems;
    auto problem = [&](const std::string& p) { problems.push_back(p); };

    // 1. The ending the failing step calls for, with the failure and its path.
    if (r.status != expected) {
      problem("exit status " + std::to_string(r.status) + ", expected " +
              std::to_string(expected));
    }
    const std::string path = path_of_operation(failing_what);
    std::size_t said = std::string::npos;
    for (std::size_t at = r.log.find(message + ": "); at != std::string::npos;
         at = r.log.find(message + ": ", at + 1)) {
      const std::size_t end = r.log.find('\n', at);
      if ((at == 0 || r.log[at - 1] == '\n') &&
          r.log.substr(at, end - at).find(path) != std::string::npos) {
        said = at;
        break;
      }
    }
    if (said == std::string::npos && failed_here && !met_again_or_not) {
      problem("no line \"" + message + ": ... " + path + "\"");
    }
    if (const char* stop = first_stop_line(expected)) {
      const std::size_t stop_at = r.log.find(stop);
      if (stop_at == std::string::npos || said == std::string::npos || stop_at < said) {
        problem(std::string("the failure is not printed before \"") + stop + "\"");
      }
    }

    // 2. Every entry of every listing is kept.
    for (const SampleArea& a : sample().areas) {
      if (a.listing.empty()) continue;
      const std::string listing = a.directory + "SFFILES.BBS";
      const std::string backup = a.directory + "FILE_LST.OLD";
      if (!a.resorted) {
        if (!board.fs.has(listing) || board.fs.get(listing) != a.listing) {
          problem("the skipped listing " + listing + " was changed");
        }
        continue;
      }
      std::string kept_name = listing;
      if (!board.fs.has(listing)) {
        kept_name = backup;
        if (!board.fs.has(backup)) {
          problem("neither " + listing + " nor " + backup + " is left");
          continue;
        }
        ++kept_in_backup;
        if (r.log.find("the listing is in " + backup) == std::string::npos) {
          problem(listing + " is gone and the log does not say the listing is in " + backup);
        }
      }
      const ListingEntries want = read_entries(a.listing);
      const ListingEntries got = read_entries(board.fs.get(kept_name));
      if (!(got == want)) problem(kept_name + ": " + entry_difference(want, got));
    }
    if (!board.fs.has(kCdromListing) || board.fs.get(kCdromListing) != sample().cdrom_listing) {
      problem("the CD-ROM listing was changed");
    }

    // 3. Nothing left but the board's own files, the backups and the master
    // list; the in-progress record only when its removal was the failure.
    const bool record_may_stay = last_record_removal == n;
    for (const std::string& f : board.fs.files()) {
      if (ref.files_before.count(f) != 0 || f == kMaster) continue;
      if (f.size() > 12 && f.compare(f.size() - 12, 12, "FILE_LST.OLD") == 0) continue;
      if (f == kRecord && record_may_stay) {
        ++record_left;
        continue;
      }
      problem("left behind: " + f);
    }

    // An ending of success with a failure planned is one only with the
    // board a clean run leaves.
    if (met_again_or_not) {
      for (const auto& [directory, bytes] : ref.listings) {
        const std::string listing = directory + "SFFILES.BBS";
        if (!board.fs.has(listing) || board.fs.get(listing) != bytes) {
          problem("the run ended with 0, but " + listing + " differs from a clean run's");
        }
      }
      if (!board.fs.has(kMaster) || board.fs.get(kMaster) != ref.master) {
        problem("the run ended with 0, but the master list differs from a clean run's");
      }
    }

    // 4. The next run, without faults, ends as a clean run does.
    const RunResult next = board.run();
    if (next.status != 0) {
      problem("the next run ended with " + std::to_string(next.status) + ":\n" + next.log);
    } else {
      for (const auto& [directory, bytes] : ref.listings) {
        const std::string listing = directory + "SFFILES.BBS";
        if (!board.fs.has(listing) || board.fs.get(listing) != bytes) {
          problem("after the next run " + listing + " differs from a clean run's");
        }
      }
      if (!board.fs.has(kMaster) || board.fs.get(kMaster) != ref.master) {
        problem("after the next run the master list differs from a clean run's");
      }
      for (const std::string& f : board.fs.files()) {
        if (f.find("\\LISTOMA") != std::string::npos &&
            f.find("\\LISTOMAT.CFG") == std::string::npos) {
          problem("left behind by the next run: " + f);
        }
      }
    }

    if (problems.empty()) continue;
    failing.push_back(n);
    // The first few in full; the rest are listed by number below.
    if (failing.size() <= 5) {
      std::string all;
      for (const std::string& p : problems) all += "\n  - " + p;
      ADD_FAILURE() << c.name << ": operation " << n << " (" << failing_what << ") failing:"
                    << all << "\nlog of the failing run:\n" << r.log;
    }
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::ostringstream summary;
  summary << c.name << ": " << ref.operations << " operations, " << ref.operations
          << " failing runs and " << ref.operations << " next runs checked in " << seconds
          << " s; endings:";
  for (const auto& [status, count] : endings) summary << " " << status << "x" << count;
  summary << "; in-progress record left by " << record_left << " runs, listing kept only in"
          << " FILE_LST.OLD by " << kept_in_backup;
  std::cout << "[ EveryFault ] " << summary.str() << std::endl;
  RecordProperty("summary", summary.str());

  // A failure in each kind of step was met.
  for (int status : {kMissingInformation, kMergeFailed, kCdromStop, kFailureReport}) {
    EXPECT_GT(endings[status], 0) << c.name << ": no run ended with " << status;
  }
  std::string numbers;
  for (long n : failing) numbers += " " + std::to_string(n);
  EXPECT_TRUE(failing.empty()) << c.name << ": " << failing.size()
                               << " failing operations broke the run:" << numbers;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, OperationFails, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace listomat::test

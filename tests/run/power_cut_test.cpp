// Power cuts at every moment of a night: before and after each file
// operation of a first night, a later night and a night that recovers an
// interrupted run, the machine loses power. Of what was not flushed, the disk
// keeps the worst a host may keep: file bytes lost while their names stay,
// one directory's changes of names lost while another's stay, only the
// oldest changes kept. Each time the next night must keep every entry and end
// as a clean night does.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);
const std::string kMaster = "C:\\BBS\\ALLFILES.TXT";

std::string entry_line(const std::string& name, std::size_t length) {
  std::string line = name + " ";
  line.resize(length, '.');
  return line;
}

// Two small areas with continuation lines and a long entry, a CD-ROM area
// between them, and an area large enough to spill into two chunks.
struct Board {
  std::vector<std::pair<std::string, std::string>> areas;  // directory, listing

  Board() {
    areas.push_back({"C:\\FILES\\A\\",
                     crlf({"== A ==", "ZIP.ZIP 1 z", "ARJ.EXE 2 a", M + "more of arj",
                           entry_line("LONG.ZIP 3", 150), M + std::string(60, 'l'),
                           "", "B.ZIP 4 b"})});
    std::vector<std::string> big{"== Big =="};
    for (int i = 629; i >= 0; --i) {
      big.push_back(entry_line("F" + std::to_string(10000 + i) + ".ZIP", 98));
      if (i % 25 == 0) big.push_back(M + "continued");
    }
    areas.push_back({"C:\\FILES\\BIG\\", crlf(big)});
    areas.push_back({"C:\\FILES\\B\\", crlf({"== B ==", "Y.ZIP 1 y", "X.ZIP 2 x"})});
  }

  std::unique_ptr<MemoryFileSystem> make() const {
    MemoryBoard b;
    b.config.header_lines = "1";
    b.config.first_cdrom = "2";
    b.config.last_cdrom = "2";
    b.config.cdrom_directory = "D:\\LISTS\\";
    b.add_area(0, areas[0].first, areas[0].second);
    b.add_area(0, "D:\\CD\\");
    b.add_area(0, areas[1].first, areas[1].second);
    b.add_area(0, areas[2].first, areas[2].second);
    b.fs.add_directory("D:\\LISTS");
    b.fs.put("D:\\LISTS\\SFFILES.2", crlf({"CD-ROM volume", "CD.ZIP 650000 on the disc"}));
    b.prepare();
    return b.fs.clone();
  }
};

const Board& board() {
  static const Board b;
  return b;
}

RunResult run_night(FileSystem& fs) { return run_in_memory(fs, "\\BBS", "listomat.cfg"); }

// What a clean night leaves, from any starting state.
struct Clean {
  std::map<std::string, std::string> listings;
  std::string master;
};

Clean clean_night_on(const MemoryFileSystem& start) {
  auto fs = start.clone();
  const RunResult r = run_night(*fs);
  EXPECT_EQ(r.status, 0) << r.log;
  Clean c;
  for (const auto& [dir, listing] : board().areas) c.listings[dir] = fs->get(dir + "SFFILES.BBS");
  c.master = fs->get(kMaster);
  return c;
}

// The ways a host may keep what was not flushed when the power went.
std::vector<std::pair<std::string, MemoryFileSystem::Survival>> survivals(
    const MemoryFileSystem& cut) {
  using Survival = MemoryFileSystem::Survival;
  std::vector<std::pair<std::string, Survival>> ways;
  ways.push_back({"nothing unflushed survives", Survival{}});
  Survival names;
  names.others = -1;
  ways.push_back({"every name survives, unflushed bytes are lost", names});
  Survival all = names;
  all.file_bytes = true;
  ways.push_back({"everything survives", all});
  Survival oldest;
  oldest.others = 1;
  ways.push_back({"each directory keeps its oldest change", oldest});
  for (const std::string& dir : cut.unflushed_directories()) {
    Survival lost = names;
    lost.kept_name_changes[dir] = 0;
    ways.push_back({"only " + dir + " loses its changes", lost});
    Survival kept;
    kept.kept_name_changes[dir] = -1;
    ways.push_back({"only " + dir + " keeps its changes", kept});
  }
  return ways;
}

struct Night {
  const char* name;
  std::unique_ptr<MemoryFileSystem> (*start)();
};

void PrintTo(const Night& n, std::ostream* os) { *os << n.name; }

std::unique_ptr<MemoryFileSystem> first_night() { return board().make(); }

std::unique_ptr<MemoryFileSystem> later_night() {
  auto fs = board().make();
  EXPECT_EQ(run_night(*fs).status, 0);
  return fs;
}

// A night killed in the middle of the big area: everything the host had is
// kept, as after a kill, and the in-progress record names the area.
std::unique_ptr<MemoryFileSystem> recovery_night() {
  auto fs = board().make();
  FaultyFileSystem killing(*fs);
  bool killed = false;
  killing.set_after_hook([&](long, const std::string& what) {
    // Its new listing named, the listing as it was under the hidden name.
    if (!killed &&
        what == "exchange C:\\FILES\\BIG\\.~SFFILES.BBS.lmtmp C:\\FILES\\BIG\\SFFILES.BBS") {
      killed = true;
      fs->cut_power();
    }
  });
  run_night(killing);
  EXPECT_TRUE(killed);
  fs->restore_power(MemoryFileSystem::Survival::everything());
  EXPECT_TRUE(fs->has("C:\\BBS\\LISTOMAT.RUN"));
  return fs;
}

const Night nights[] = {
    {"FirstNight", first_night},
    {"LaterNight", later_night},
    {"RecoveryNight", recovery_night},
};

class PowerCut : public ::testing::TestWithParam<Night> {};

TEST_P(PowerCut, TheNextNightKeepsEveryEntryAndEndsAsACleanOne) {
  const auto started = std::chrono::steady_clock::now();
  const std::unique_ptr<MemoryFileSystem> start = GetParam().start();
  // The board's own files; a night adds backups and the master list.
  const std::set<std::string> files_before = board().make()->files();
  // The clean night from this start, and its operations.
  std::vector<std::string> ops;
  {
    auto fs = start->clone();
    FaultyFileSystem counting(*fs);
    counting.set_hook([&](long, const std::string& what) { ops.push_back(what); });
    ASSERT_EQ(run_night(counting).status, 0);
  }
  const Clean clean = clean_night_on(*start);
  long runs = 0, failures = 0;
  for (std::size_t n = 1; n <= ops.size(); ++n) {
    for (FaultTiming timing : {FaultTiming::Before, FaultTiming::After}) {
      auto cut = start->clone();
      {
        FaultyFileSystem cutting(*cut);
        auto at = [&](long k, const std::string&) {
          if (static_cast<std::size_t>(k) == n) cut->cut_power();
        };
        if (timing == FaultTiming::Before) {
          cutting.set_hook(at);
        } else {
          cutting.set_after_hook(at);
        }
        run_night(cutting);
      }
      for (const auto& [way, survival] : survivals(*cut)) {
        auto after = cut->clone();
        after->restore_power(survival);
        const RunResult next = run_night(*after);
        ++runs;
        std::vector<std::string> problems;
        if (next.status != 0) {
          problems.push_back("the next night ended with " + std::to_string(next.status) + ":\n" +
                             next.log);
        } else {
          for (const auto& [dir, bytes] : clean.listings) {
            if (!after->has(dir + "SFFILES.BBS") || after->get(dir + "SFFILES.BBS") != bytes) {
              problems.push_back(dir + "SFFILES.BBS differs from a clean night's");
            }
          }
          if (!after->has(kMaster) || after->get(kMaster) != clean.master) {
            problems.push_back("the master list differs from a clean night's");
          }
          for (const std::string& f : after->files()) {
            const bool backup = f.size() > 12 && f.compare(f.size() - 12, 12, "FILE_LST.OLD") == 0;
            if (files_before.count(f) == 0 && f != kMaster && !backup) {
              problems.push_back("left behind: " + f);
            }
          }
        }
        if (problems.empty()) continue;
        if (++failures <= 5) {
          std::string all;
          for (const std::string& p : problems) all += "\n  - " + p;
          ADD_FAILURE() << GetParam().name << ": power cut "
                        << (timing == FaultTiming::Before ? "before" : "after") << " operation "
                        << n << " (" << ops[n - 1] << "), " << way << ":" << all;
        }
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[ PowerCut ] " << GetParam().name << ": " << ops.size() << " operations, " << runs
            << " nights after a cut checked in " << seconds << " s" << std::endl;
  EXPECT_EQ(failures, 0) << GetParam().name << ": " << failures << " cuts broke the next night";
}

INSTANTIATE_TEST_SUITE_P(PowerCut, PowerCut, ::testing::ValuesIn(nights),
                         [](const ::testing::TestParamInfo<Night>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace listomat::test

// Areas prepared ahead of their turn, on threads of their own, change
// nothing anyone can see: the log, every listing, every backup and the master
// list come out byte for byte as when each area is worked on step by step in
// its turn, at a normal end and at a stop or failure at any area, which
// leaves every later area exactly as it found it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);

std::string entry_line(const std::string& name, std::size_t length) {
  std::string line = name + " ";
  line.resize(length, '.');
  return line;
}

std::string listing_of(int area, int entries, int width) {
  std::vector<std::string> lines{"== Area " + std::to_string(area) + " ==", "----"};
  for (int i = entries; i > 0; --i) {
    lines.push_back(entry_line("F" + std::to_string(1000 + i * 7 % 997) + ".ZIP", width));
    if (i % 9 == 0) lines.push_back(M + "more of it");
  }
  return crlf(lines);
}

// What a board looks like after a run: every file, and the log.
struct Outcome {
  int status = 0;
  std::string log;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome& o) const {
    return status == o.status && log == o.log && files == o.files;
  }
};

// Nine re-sorted areas, some large enough to spill, three of them on one
// directory (areas 2 and 3 by one name, area 11 through another, as a bind
// mount gives: each sorts what the one before left), a CD-ROM area and a
// skipped one among them; `trouble` (when given) is the listing of area 6.
void make_board(MemoryBoard& b, const std::string& trouble) {
  b.config.first_cdrom = "4";
  b.config.last_cdrom = "4";
  b.config.cdrom_directory = "D:\\LISTS\\";
  b.fs.add_directory("D:\\LISTS");
  b.fs.put("D:\\LISTS\\SFFILES.4", crlf({"CD", "CD.ZIP 1 on the disc"}));
  for (int area = 1; area <= 10; ++area) {
    const std::string dir = "C:\\A" + std::to_string(area) + "\\";
    if (area == 4) {
      b.add_area(0, "D:\\CD\\");
    } else if (area == 7) {
      b.add_area(200, dir, listing_of(area, 5, 40));  // skipped
    } else if (area == 3) {
      b.add_area(0, "C:\\A2\\");  // the directory of area 2 once more
    } else if (area == 6 && !trouble.empty()) {
      b.add_area(0, dir, trouble);
    } else {
      b.add_area(0, dir, listing_of(area, area % 3 == 0 ? 640 : 60, area % 3 == 0 ? 98 : 70));
    }
  }
  b.fs.add_alias("C:\\ALIAS2", "C:\\A2");
  b.add_area(0, "C:\\ALIAS2\\");
}

Outcome run_board(const std::string& trouble, bool later_night, const RunOptions& options) {
  MemoryBoard board;
  make_board(board, later_night ? "" : trouble);
  if (later_night) {
    // The night before went well; since then area 6's listing has changed.
    board.options = sequential();
    EXPECT_EQ(board.run().status, 0);
    if (!trouble.empty()) board.fs.put("C:\\A6\\SFFILES.BBS", trouble);
  }
  board.options = options;
  const RunResult r = board.run();
  Outcome o;
  o.status = r.status;
  o.log = r.log;
  for (const std::string& path : board.fs.files()) o.files[path] = board.fs.get(path);
  return o;
}

TEST(AreasAhead, EverythingComesOutAsStepByStep) {
  std::vector<std::string> too_many;
  for (int i = 0; i < 702; ++i) too_many.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  const struct {
    const char* name;
    std::string trouble;  // area 6's listing
    int status;
  } cases[] = {
      {"a normal end", "", 0},
      {"a stop at area 6", crlf(too_many), 6},
      {"a failure report at area 6", crlf({"H", "B"}) + "\x1a" + crlf({"A"}), 255},
  };
  const RunOptions threads{4, 4};
  for (const auto& c : cases) {
    for (bool later : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (later ? ", a later night" : ", a first night"));
      const Outcome step_by_step = run_board(c.trouble, later, sequential());
      ASSERT_EQ(step_by_step.status, c.status) << step_by_step.log;
      EXPECT_EQ(run_board(c.trouble, later, RunOptions{}), step_by_step) << "prepared ahead";
      // On threads the order of the operations varies from run to run; what
      // anyone sees may not.
      for (int round = 0; round < 5; ++round) {
        const Outcome ahead = run_board(c.trouble, later, threads);
        EXPECT_EQ(ahead.status, step_by_step.status);
        EXPECT_EQ(ahead.log, step_by_step.log);
        EXPECT_TRUE(ahead.files == step_by_step.files) << "on threads, round " << round;
      }
    }
  }
}

// As many areas are prepared ahead as the run allows, however many that is:
// before the first area's naming, each of the next ones has its new listing
// written (the tasks run as they are handed over, with no thread).
TEST(AreasAhead, AsManyAreasAreSortedAheadAsTheRunAllows) {
  for (int ahead : {4, 20, 40}) {
    MemoryBoard board;
    for (int area = 1; area <= 50; ++area) {
      board.add_area(0, "C:\\A" + std::to_string(area) + "\\", listing_of(area, 5, 40));
    }
    board.prepare();
    board.options = RunOptions{ahead, 0};
    FaultyFileSystem watching(board.fs);
    int written = 0;
    bool named = false;
    watching.set_hook([&](long, const std::string& what) {
      named = named || what.rfind("exchange ", 0) == 0;
      if (!named && what.rfind("close ", 0) == 0 && what.find(".lmnew") != std::string::npos) {
        ++written;
      }
    });
    ASSERT_EQ(board.run_through(watching).status, 0);
    EXPECT_EQ(written, ahead) << ahead << " areas ahead";
  }
}

// What changes between an area's preparing and its turn is met in the turn:
// a backup that is no longer a plain file stops the run before anything is
// named, as the steps would meet it; a listing replaced by another file, or
// edited in place to the same size (a download counter, a letter of a
// description), comes back when the new listing takes the name, and is
// sorted again as it stands, which the log says. Every file comes out as
// when the change was there from the start.
TEST(AreasAhead, WhatChangedSinceThePreparingIsMetInTheTurn) {
  const std::string replaced = listing_of(5, 30, 50);
  const struct {
    const char* name;
    void (*change)(MemoryFileSystem& fs, const std::string& replaced);
    int status;
    const char* policy = "YES";  // the backup policy: NO keeps every backup found
    // The area whose files change; under the policy NO area 2, since the
    // night stops at area 3 (on area 2's directory, which area 2 has just
    // given a backup) before area 5.
    std::string dir = "C:\\A5\\";
  } cases[] = {
      {"the backup became a directory",
       [](MemoryFileSystem& fs, const std::string&) {
         if (fs.has("C:\\A5\\FILE_LST.OLD")) fs.remove("C:\\A5\\FILE_LST.OLD");
         fs.add_directory("C:\\A5\\FILE_LST.OLD");
       },
       255},
      {"the listing was replaced",
       [](MemoryFileSystem& fs, const std::string& text) {
         fs.remove("C:\\A5\\SFFILES.BBS");
         fs.put("C:\\A5\\SFFILES.BBS", text);
       },
       0},
      {"the listing was edited in place to the same size",
       [](MemoryFileSystem& fs, const std::string&) {
         std::string listing = fs.get("C:\\A5\\SFFILES.BBS");
         const std::size_t at = listing.find("F1");
         ASSERT_NE(at, std::string::npos);
         listing[at] = 'E';  // FNNNN.ZIP becomes ENNNN.ZIP: it sorts first now
         fs.overwrite("C:\\A5\\SFFILES.BBS", listing);
       },
       0},
      {"a backup appeared under the policy NO",
       [](MemoryFileSystem& fs, const std::string&) {
         fs.put("C:\\A2\\FILE_LST.OLD", crlf({"a backup of its own"}));
       },
       3, "NO", "C:\\A2\\"},
  };
  for (const auto& c : cases) {
    for (bool later : {false, true}) {
      // Under the policy NO a later night stops at its first backup.
      if (later && std::string(c.policy) == "NO") continue;
      SCOPED_TRACE(std::string(c.name) + (later ? ", a later night" : ", a first night"));
      // Step by step, the change is there from the start.
      MemoryBoard reference;
      reference.config.backup_policy = c.policy;
      make_board(reference, "");
      reference.options = sequential();
      if (later) {
        EXPECT_EQ(reference.run().status, 0);
      }
      c.change(reference.fs, replaced);
      const RunResult want = reference.run();
      ASSERT_EQ(want.status, c.status) << want.log;

      // Prepared ahead, it comes once area 5's new listing is made, just as
      // its turn names it.
      MemoryBoard board;
      board.config.backup_policy = c.policy;
      make_board(board, "");
      board.options = sequential();
      if (later) {
        EXPECT_EQ(board.run().status, 0);
      }
      board.options = RunOptions{};
      FaultyFileSystem watching(board.fs);
      bool prepared = false;
      bool changed = false;
      watching.set_hook([&](long, const std::string& what) {
        if (what == "close " + c.dir + ".~SFFILES.BBS.lmnew") prepared = true;
        if (prepared && !changed &&
            what == "exchange " + c.dir + ".~SFFILES.BBS.lmtmp " + c.dir + "SFFILES.BBS") {
          changed = true;
          c.change(board.fs, replaced);
        }
      });
      const RunResult got = board.run_through(watching);
      ASSERT_TRUE(changed) << c.dir << " was not prepared ahead";
      EXPECT_EQ(got.status, want.status) << got.log;
      const std::string again = "File Area: 5  listing changed during the run; sorting again.\n";
      EXPECT_EQ(got.log.find(again) != std::string::npos, c.status == 0) << got.log;
      if (c.status != 0) {
        EXPECT_EQ(got.log, want.log);
      }
      for (const std::string& path : reference.fs.files()) {
        EXPECT_EQ(board.fs.has(path) ? board.fs.get(path) : "(missing)", reference.fs.get(path))
            << path;
      }
      EXPECT_EQ(board.fs.files(), reference.fs.files());
    }
  }
}

}  // namespace
}  // namespace listomat::test

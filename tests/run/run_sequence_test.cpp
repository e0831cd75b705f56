// The run sequence: which area goes where, the title screen, start-up and
// the end of the run, and the stops and failure report the driver makes.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <set>

#include "board/titles.h"
#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

// An area is skipped when its access word is at or above the skip level; only then does the CD-ROM
// range count, with both ends inside it. The limits are compared as fractions: cut to whole
// numbers, 2.5 would let area 2 into the range and 9.5 would skip access word 9. A range of 0 to 0
// leaves area 1 outside.
TEST(RouteArea, SkipTestFirstThenCdromRangeThenResort) {
  const struct {
    const char* name;
    float skip, first, last;
    long area;
    int access;
    AreaRoute route;
  } cases[] = {
      {"access word equal to the skip level", 10, 0, 0, 1, 10, AreaRoute::Skip},
      {"access word one below", 10, 0, 0, 1, 9, AreaRoute::Resort},
      {"0xFFFF is -1, below any non-negative level", 0, 0, 0, 1, -1, AreaRoute::Resort},
      {"inside the CD-ROM range", 10, 3, 5, 4, 0, AreaRoute::Cdrom},
      {"range ends are inside", 10, 3, 5, 5, 0, AreaRoute::Cdrom},
      {"skipped though inside the range", 10, 3, 5, 4, 10, AreaRoute::Skip},
      {"item 6 above item 7: no CD-ROM area", 10, 5, 3, 4, 0, AreaRoute::Resort},
      {"fractional range", 10, 2.5f, 3.5f, 3, 0, AreaRoute::Cdrom},
      {"fractional range excludes 2", 10, 2.5f, 3.5f, 2, 0, AreaRoute::Resort},
      {"fractional skip level", 9.5f, 0, 0, 1, 9, AreaRoute::Resort},
  };
  for (const auto& c : cases) {
    Configuration config;
    config.skip_level = c.skip;
    config.first_cdrom_area = c.first;
    config.last_cdrom_area = c.last;
    EXPECT_EQ(route_area(config, c.area, c.access), c.route) << c.name;
  }
}

TEST(TitleScreen, RowsColumnsAndColours) {
  Console console(std::make_unique<RecordingDisplay>());
  draw_title_screen(console);
  const Screen& s = console.screen();
  const std::string attribution(kAttributionLine);
  const std::string version(kVersionLine);
  // row_text gives a string counted from 0, while at() counts columns from 1: offset 19 here is
  // column 20 in the next check.
  EXPECT_EQ(s.row_text(4).substr(19, attribution.size()), attribution);
  // The low four bits are the foreground and the next ones the background, so 14 on 0 is 0x0e, and
  // 0 on 1 below is 0x10.
  EXPECT_EQ(s.at(4, 20).attr, 0x0e);  // 14 on 0
  EXPECT_EQ(s.row_text(6), std::string(80, '\xdc'));
  EXPECT_EQ(s.at(6, 1).attr, 0x10);  // 0 on 1
  EXPECT_EQ(s.row_text(18), std::string(80, '\xdf'));
  EXPECT_EQ(s.row_text(19).substr(13, version.size()), version);
  EXPECT_EQ(s.at(19, 14).attr, 0x08);  // 8 on 0
  // The window lies just inside the bars on rows 6 and 18, so text written in it leaves the title
  // rows alone.
  EXPECT_EQ(s.window_top(), 7);
  EXPECT_EQ(s.window_bottom(), 17);
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.attribute(), 0x0f);  // 15 on 0
}

TEST(RunSequence, EmptyAreaFileEndsNormally) {
  // No area is added, yet run() still writes the area file, with no records in it. An empty file
  // is a normal end; the test below covers a file that is missing.
  MemoryBoard board;
  RunResult r = board.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log, std::string(19, ' ') + kAttributionLine + "\n" + std::string(13, ' ') +
                       kVersionLine + "\n\nWERE ALL DONE!\n");
  // The list is compared whole, so one more or one fewer bell, pause or clearing of the screen
  // fails too.
  EXPECT_EQ(r.events, (std::vector<std::string>{"clear", "clear", "bell", "bell", "pause 18", "clear"}));
}

// A run that finds no area file has nothing to do, and must not look like
// success: the data directory written without its backslash ("C:\BBS") would
// otherwise end "WERE ALL DONE!" every night.
TEST(RunSequence, MissingAreaFileIsAStopThatNamesIt) {
  const struct {
    const char* name;
    const char* data_directory;
    const char* looked_for;
  } cases[] = {
      {"removed", "C:\\BBS\\", "C:\\BBS\\SFFAREA.DAT"},
      {"data directory without its backslash", "C:\\BBS", "C:\\BBSSFFAR.DAT"},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config.data_directory = c.data_directory;
    board.prepare();
    board.fs.remove("C:\\BBS\\SFFAREA.DAT");
    // Taken after the removal, so the comparison at the end also shows that the run did not create
    // an area file.
    const auto before = board.fs.files();
    // board.run() would call prepare() again and put the removed area file back, so the run is
    // started directly.
    RunResult r = run_in_memory(board.fs, "\\BBS", "listomat.cfg");
    EXPECT_EQ(r.status, 66) << c.name << "\n" << r.log;
    EXPECT_TRUE(appear_in_order(r.log, {std::string("The area file ") + c.looked_for + " is missing.",
                                        "There are no areas to work on."}))
        << c.name;
    EXPECT_EQ(r.log.find("WERE ALL DONE!"), std::string::npos) << c.name;
    EXPECT_EQ(board.fs.files(), before) << c.name << ": nothing is created";
  }
}

// Each of them is the night's whole log, and every line of it an error.
TEST(RunSequence, StopsAndFailureReportAtStartUp) {
  const std::string stop_lines = "Missing Configuration file!\n\nPlease read LISTOMAT.DOC!\n";
  const std::vector<std::string> stop_events{"clear", "report", "tone 75 20", "pause 55", "clear"};
  const struct {
    const char* name;
    const char* tail;
    int status;
    std::string log;
    std::vector<std::string> events;
  } cases[] = {
      {"no configuration named", "   ", 2,
       "No configuration file is named; listomat --help tells how.\n" + stop_lines, stop_events},
      {"configuration missing", "  nope.cfg", 66,
       "The configuration file C:\\BBS\\NOPE.CFG is missing.\n" + stop_lines, stop_events},
      {"configuration in a missing directory", "cfg\\nope.cfg", 66,
       "The configuration file C:\\BBS\\CFG\\NOPE.CFG is missing.\n" + stop_lines, stop_events},
      {"configuration too short", "short.cfg", 255,
       "\nInput past end of file: configuration item 2 of C:\\BBS\\SHORT.CFG\n",
       {"clear", "report"}},
      {"name with its own drive letter", "c:\\bbs\\listomat.cfg", 255,
       "\nBad file name: open C:\\BBS\\C:\\BBS\\LISTOMAT.CFG for reading\n", {"clear", "report"}},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.prepare();
    board.fs.put("C:\\BBS\\SHORT.CFG", "one item\r\n");
    RunResult r = run_in_memory(board.fs, "\\BBS", c.tail);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.log, c.log) << c.name;
    EXPECT_EQ(r.errors, c.log) << c.name;
    EXPECT_EQ(r.warnings, "") << c.name;
    EXPECT_EQ(r.events, c.events) << c.name;
  }
}

TEST(RunSequence, RelativeDirectoryInTheCommandTailWorks) {
  // Only the configuration is in the subdirectory. The area file and header stay in C:\BBS, where
  // the data directory in the configuration, not the place of that file, leads the run.
  MemoryBoard board;
  board.prepare();
  board.fs.add_directory("C:\\BBS\\CFG");
  board.fs.put("C:\\BBS\\CFG\\NIGHT.CFG", board.config.text());
  RunResult r = run_in_memory(board.fs, "\\BBS", "cfg\\night.cfg");
  EXPECT_EQ(r.status, 0) << r.log;
}

// Four areas take the three routes: 50 equals the skip level and is skipped, 49 is just below it
// and is sorted, and area 3 is the CD-ROM range. Skipped areas keep their number, or the range
// would hit another area.
TEST(RunSequence, WalkSendsEachAreaItsWay) {
  MemoryBoard board;
  board.config.skip_level = "50";
  board.config.first_cdrom = "3";
  board.config.last_cdrom = "3";
  board.config.cdrom_directory = "C:\\CD\\";
  // Without header lines the first line is an entry like the rest, so two lines are enough to show
  // a sort.
  board.config.header_lines = "0";
  board.add_area(0, "C:\\A1\\", crlf({"B", "A"}));
  board.add_area(50, "C:\\A2\\", crlf({"B", "A"}));
  // Only the record is added, with no directory or listing, because a CD-ROM area is read from the
  // CD-ROM directory under the area number: SFFILES.3.
  board.add_area(0, "C:\\A3\\");
  board.add_area(49, "C:\\A4\\", crlf({"D", "C"}));
  board.fs.add_directory("C:\\CD");
  board.fs.put("C:\\CD\\SFFILES.3", crlf({"cd"}));
  RunResult r = board.run();
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(board.listing("C:\\A1\\"), crlf({"A", "B"}));
  EXPECT_EQ(board.listing("C:\\A2\\"), crlf({"B", "A"})) << "skipped and untouched";
  EXPECT_FALSE(board.fs.has("C:\\A2\\FILE_LST.OLD"));
  EXPECT_EQ(board.listing("C:\\A4\\"), crlf({"C", "D"}));
  EXPECT_NE(r.log.find("Merging/Sorting CDROM Area: 3 \n"), std::string::npos);
  // Reading a listing is logged as "Reading File Area 2 listing.", so its absence shows that area
  // 2 was not read.
  EXPECT_EQ(r.log.find("Area 2"), std::string::npos);
}

// Two re-sorted areas on one directory: the night warns at its start, naming
// both and what it does to the backup and to the master list, and goes on
// as ever; a skipped area or a policy of NO (the move stops the night
// there) gives no warning.
TEST(RunSequence, TwoAreasOnOneDirectoryAreWarnedOf) {
  const std::string warning =
      "File Area: 3  C:\\A1: areas 1 and 3 are one directory: the night sorts its listing for "
      "each, area 3 makes FILE_LST.OLD anew of the listing area 1 sorted, so no backup keeps the "
      "listing from before the night, and the master list holds the area's entries twice.\n";
  for (const char* policy : {"YES", "NO"}) {
    MemoryBoard board;
    board.config.backup_policy = policy;
    board.add_area(0, "C:\\A1\\", crlf({"H1", "H2", "B", "A"}));
    board.add_area(0, "C:\\A2\\", crlf({"H1", "H2", "D", "C"}));
    board.add_area(0, "c:\\a1\\");
    board.add_area(500, "C:\\A2\\");
    const RunResult r = board.run();
    EXPECT_EQ(r.status, std::string(policy) == "NO" ? 3 : 0) << policy << "\n" << r.log;
    const bool warned = std::string(policy) == "YES";
    EXPECT_EQ(r.warnings.find(warning) != std::string::npos, warned) << policy << "\n" << r.warnings;
    EXPECT_EQ(r.warnings.rfind("are one directory"), r.warnings.find("are one directory"))
        << policy << ": one warning at most\n" << r.warnings;
  }
}

// The start-up check compares the master list with the run's files as the
// host knows them: a master list named through another path to an area's
// directory (a bind mount) as that area's backup is its backup, and stops
// the night before anything is touched.
TEST(RunSequence, AMasterListThatIsABackupThroughAnotherPathStopsAtStartUp) {
  MemoryBoard board;
  board.config.master_list = "C:\\ALIAS\\FILE_LST.OLD";
  board.add_area(0, "C:\\FILES\\", crlf({"H1", "H2", "B.ZIP", "A.ZIP"}));
  board.fs.add_alias("C:\\ALIAS", "C:\\FILES");
  board.prepare();
  const std::set<std::string> before = board.fs.files();
  const RunResult r = board.run();
  EXPECT_EQ(r.status, 4) << r.log;
  EXPECT_NE(r.log.find("The master list C:\\ALIAS\\FILE_LST.OLD is the same file as "
                       "C:\\FILES\\FILE_LST.OLD."),
            std::string::npos)
      << r.log;
  EXPECT_EQ(board.fs.files(), before);
  EXPECT_EQ(board.listing("C:\\FILES\\"), crlf({"H1", "H2", "B.ZIP", "A.ZIP"}));
}

// Two disks side by side number their directories alike: a master list in
// a directory of one with the number of an area's directory on the other,
// under the name of that area's backup, is no file of the area's.
TEST(RunSequence, DirectoriesOfTwoDisksWithOneNumberAreTwoPlaces) {
  MemoryBoard board;  // C:\\BBS is made first: D:\\SPARE takes its number on D:
  board.fs.add_directory("D:\\SPARE");
  board.fs.add_directory("D:\\FILES");
  board.fs.add_directory("C:\\LISTS");
  board.config.master_list = "C:\\LISTS\\FILE_LST.OLD";
  board.add_area(0, "D:\\FILES\\", crlf({"H1", "H2", "B.ZIP", "A.ZIP"}));
  board.prepare();
  ASSERT_EQ(board.fs.stat("C:\\LISTS\\").id.number, board.fs.stat("D:\\FILES\\").id.number)
      << "the board must give the two directories one number";
  const RunResult r = board.run();
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(board.listing("D:\\FILES\\"), crlf({"H1", "H2", "A.ZIP", "B.ZIP"}));
  EXPECT_TRUE(board.fs.has("C:\\LISTS\\FILE_LST.OLD"));
}

// An area directory the start-up check cannot look at is no reason to stop
// the night: the areas before it are sorted, and that area meets its failure
// in its turn, as it would without the check.
TEST(RunSequence, ADirectoryTheStartUpCheckCannotReadIsMetInItsTurn) {
  MemoryBoard board;
  board.fs.put("C:\\BBS\\ALLFILES.TXT", "the master list of the night before\r\n");
  board.add_area(0, "C:\\FIRST\\", crlf({"H1", "H2", "B.ZIP", "A.ZIP"}));
  board.add_area(0, "C:\\BAD\\", crlf({"H1", "H2", "D.ZIP", "C.ZIP"}));
  board.prepare();
  FaultyFileSystem refusing(board.fs);
  refusing.set_hook([](long, const std::string& what) {
    if (what.find("C:\\BAD\\") != std::string::npos) throw DosError(DosFailure::AccessError);
  });
  const RunResult r = board.run_through(refusing);
  EXPECT_EQ(r.status, 255) << r.log;
  EXPECT_NE(r.log.find("File Area: 1  SORTING DONE!"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Path/File access error: rename C:\\BAD\\SFFILES.BBS"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(board.listing("C:\\FIRST\\"), crlf({"H1", "H2", "A.ZIP", "B.ZIP"}));
}

}  // namespace
}  // namespace listomat::test

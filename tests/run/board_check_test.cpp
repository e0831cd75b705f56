// listomat --check on boards broken one way each: the check names each
// problem by its area and DOS path, warns of what a night goes on past, ends
// with the status the night would end with, and leaves every file of the
// board byte for byte as it was. Each board is then run as a night, which
// must end with that same status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/room_limited_file_system.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);
const std::string kA = "C:\\FILES\\A\\";
const std::string kB = "C:\\FILES\\B\\";
const std::string kGood = crlf({"Area header", "==========", "ZIP.ZIP  Last", "ARC.ZIP  First",
                                M + "  more on ARC"});

// `count` entries after two header lines, each line `width` characters.
std::string entries(int count, std::size_t width, const char* end = "\r\n") {
  std::string text = crlf({"Area header", "=========="});
  for (int k = count; k >= 1; --k) {
    std::string line = "F" + std::to_string(10000 + k) + ".ZIP ";
    line.resize(width, 'x');
    text += line + end;
  }
  return text;
}

// "no problems", "1 warning", "2 problems".
std::string counted(long count, const std::string& what) {
  if (count == 0) return "no " + what + "s";
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A board of two re-sorted areas on a later night: each listing has last
// night's backup, and last night's master list is there.
void two_areas(MemoryBoard& b) {
  b.add_area(0, kA, kGood);
  b.add_area(0, kB, kGood);
  b.fs.put(kA + "FILE_LST.OLD", kGood);
  b.fs.put("C:\\BBS\\ALLFILES.TXT", "last night's master list\r\n");
}

// Area 2 on CD-ROM, its listing in D:\LISTS.
void cdrom_area_2(MemoryBoard& b) {
  b.config.first_cdrom = b.config.last_cdrom = "2";
  b.config.cdrom_directory = "D:\\LISTS\\";
  b.records += area_record(0, "D:\\DISC\\");
}

std::optional<Room> much_room(const std::string&) { return Room{1ull << 40, 1}; }

// The check's first problem, where it is a failure of a file operation,
// as the night's line of it reads: the text between the area and the
// ending ("File not found: rename C:\\A\\SFFILES.BBS to ..."); else empty.
std::string failure_words(const std::string& errors) {
  std::string line = errors.substr(0, errors.find('\n'));
  if (line.rfind("File Area ", 0) == 0) line.erase(0, line.find(": ") + 2);
  const std::size_t ending = line.rfind(" (");
  if (ending == std::string::npos) return {};
  line.erase(ending);
  for (int f = 0; f <= static_cast<int>(DosFailure::Interrupted); ++f) {
    const std::string message(failure_message(static_cast<DosFailure>(f)));
    if (line.rfind(message + ": ", 0) == 0) return line;
  }
  return {};
}

struct Case {
  const char* name;
  std::function<void(MemoryBoard&)> make;
  int status;
  std::vector<std::string> problems;  // lines printed as errors, in order
  std::vector<std::string> warnings;  // lines printed as warnings, in order
  std::string tail = "listomat.cfg";
  const char* locked = nullptr;  // held by another run throughout
  CheckHost host = {};
};

TEST(BoardCheck, TheCheckEndsAsTheNightWouldAndChangesNothing) {
  const Case cases[] = {
      {"a clean board", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         b.fs.put(kA + "FILE_LST.OLD", kGood);
         cdrom_area_2(b);
         b.fs.add_directory("D:\\LISTS");
         b.fs.put("D:\\LISTS\\SFFILES.2", kGood);
         b.add_area(500, "C:\\SYSOP\\");  // skipped: no listing needed
         b.add_area(0, kB, kGood);
       }, 0, {}, {}, "listomat.cfg", nullptr, CheckHost{much_room, 8, 0, {}}},
      {"699 entries, in two chunks", [](MemoryBoard& b) { b.add_area(0, kA, entries(699, 100)); },
       0, {}, {}},
      {"a listing shorter than its header lines",
       [](MemoryBoard& b) { b.add_area(0, kA, crlf({"Only header"})); }, 0, {}, {}},
      {"missing listing", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.remove(kB + "SFFILES.BBS");
       }, 255, {"File Area 2: File not found: rename C:\\FILES\\B\\SFFILES.BBS to "
        "C:\\FILES\\B\\FILE_LST.OLD (failure report, exit status 255)"}, {}},
      {"missing area directory", [](MemoryBoard& b) { b.add_area(0, kA); },
       255, {"File Area 1: Path not found: rename C:\\FILES\\A\\SFFILES.BBS to "
        "C:\\FILES\\A\\FILE_LST.OLD (failure report, exit status 255)"}, {}},
      {"a listing that is a directory", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.remove(kA + "SFFILES.BBS");
         b.fs.add_directory(kA + "SFFILES.BBS");
       }, 255, {"File Area 1: Path/File access error: rename C:\\FILES\\A\\SFFILES.BBS to "
        "C:\\FILES\\A\\FILE_LST.OLD (failure report"}, {}},
      {"a listing that may not be written", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.set_read_only(kB + "SFFILES.BBS");
       }, 255, {"File Area 2: Path/File access error: open C:\\FILES\\B\\SFFILES.BBS for writing "
        "(failure report"}, {}},
      {"an area directory that may not be written", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.set_read_only("C:\\FILES\\B");
       }, 255, {"File Area 2: Path/File access error: open C:\\FILES\\B\\SFFILES.BBS for writing "
        "(failure report"}, {}},
      {"700 entries", [](MemoryBoard& b) { b.add_area(0, kA, entries(700, 12)); },
       6, {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: LISTOMAT is not able to handle over 700 "
           "files! (too-many-files stop, exit status 6)"}, {}},
      {"a listing that needs a third chunk",
       [](MemoryBoard& b) { b.add_area(0, kA, entries(250, 1000)); },
       6, {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: LISTOMAT is not able to handle over 700 files!"}, {}},
      {"data after a Ctrl-Z",
       [](MemoryBoard& b) { b.add_area(0, kA, kGood + "\x1a" + "HIDDEN.ZIP\r\n"); },
       255, {"File Area 1: Data follows a Ctrl-Z: read C:\\FILES\\A\\SFFILES.BBS (failure report"}, {}},
      {"a line too long", [](MemoryBoard& b) { b.add_area(0, kA, entries(1, 40000)); },
       255, {"File Area 1: Line longer than 32766 characters: read C:\\FILES\\A\\SFFILES.BBS"}, {}},
      {"an entry too long", [](MemoryBoard& b) {
         b.add_area(0, kA, crlf({"H1", "H2", "A.ZIP", M + std::string(20000, 'a'),
                                 M + std::string(20000, 'b')}));
       }, 255, {"File Area 1: Entry longer than 32766 characters: joining continuation lines in "
        "C:\\FILES\\A\\SFFILES.BBS"}, {}},
      {"lines that end in LF alone", [](MemoryBoard& b) { b.add_area(0, kA, entries(131, 40, "\n")); },
       0, {}, {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: warning: 131 lines end in LF alone: "
               "the board and LISTOMAT end a line at CR LF only"}},
      {"lines that end in LF alone, too many for one line",
       [](MemoryBoard& b) { b.add_area(0, kA, entries(1000, 40, "\n")); },
       255, {"File Area 1: Line longer than 32766 characters: read C:\\FILES\\A\\SFFILES.BBS"},
       {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: warning: 1000 lines end in LF alone"}},
      {"a backup under the policy NO", [](MemoryBoard& b) {
         two_areas(b);
         b.config.backup_policy = "NO";
       }, 3, {"File Area 1: C:\\FILES\\A\\FILE_LST.OLD: FILE_LST.OLD exists, and the backup "
              "policy (item 12) is NO (backup-exists stop, exit status 3)"}, {}},
      {"two areas in one directory", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         b.add_area(0, kB, kGood);
         b.add_area(0, "c:\\files\\a\\", nullptr);
       }, 0, {}, {"File Area 3: C:\\FILES\\A: warning: areas 1 and 3 are one directory: the night "
                  "sorts its listing for each, area 3 makes FILE_LST.OLD anew of the listing area 1 "
                  "sorted, so no backup keeps the listing from before the night, and the master "
                  "list holds the area's entries twice"}},
      {"two areas in one directory under the policy NO", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         b.add_area(0, kA, kGood);
         b.config.backup_policy = "NO";
       }, 3, {"File Area 2: C:\\FILES\\A\\FILE_LST.OLD: FILE_LST.OLD exists"}, {}},
      {"master header missing", [](MemoryBoard& b) {
         two_areas(b);
         b.config.master_header = "C:\\BBS\\NOHEAD.TXT";
       }, 4, {"File not found: open C:\\BBS\\NOHEAD.TXT for reading (missing-information stop, exit "
        "status 4)"}, {}},
      {"master list in a missing directory", [](MemoryBoard& b) {
         two_areas(b);
         b.config.master_list = "C:\\NOWHERE\\ALLFILES.TXT";
       }, 4, {"Path not found: name a file beside C:\\NOWHERE\\ALLFILES.TXT (missing-information stop"}, {}},
      {"master list in a directory that may not be written", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.add_directory("C:\\LISTS");
         b.fs.set_read_only("C:\\LISTS");
         b.config.master_list = "C:\\LISTS\\ALLFILES.TXT";
       }, 4, {"Path/File access error: open C:\\LISTS\\ALLFILES.TXT for writing (missing-information "
        "stop"}, {}},
      {"master list that is an area's listing", [](MemoryBoard& b) {
         two_areas(b);
         b.config.master_list = kB + "SFFILES.BBS";
       }, 4, {"C:\\FILES\\B\\SFFILES.BBS: The master list C:\\FILES\\B\\SFFILES.BBS is the same "
              "file as C:\\FILES\\B\\SFFILES.BBS (missing-information stop, exit status 4)"}, {}},
      {"a chunk file that is a directory", [](MemoryBoard& b) {
         b.add_area(0, kA, entries(699, 100));
         b.fs.add_directory("C:\\BBS\\LISTOMA2.TMP");
       }, 255, {"Path/File access error: open C:\\BBS\\LISTOMA2.TMP for writing (failure report"}, {}},
      {"missing CD-ROM listing", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         cdrom_area_2(b);
         b.fs.add_directory("D:\\LISTS");
       }, 7, {"File Area 2: File not found: open D:\\LISTS\\SFFILES.2 for reading (CD-ROM-listing "
        "stop, exit status 7)"}, {}},
      {"CD-ROM not there", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         cdrom_area_2(b);
       }, 7, {"File Area 2: Path not found: open D:\\LISTS\\SFFILES.2 for reading (CD-ROM-listing "
        "stop, exit status 7)"}, {}},
      {"a CD-ROM listing with a line too long", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         cdrom_area_2(b);
         b.fs.add_directory("D:\\LISTS");
         b.fs.put("D:\\LISTS\\SFFILES.2", entries(1, 40000));
       }, 7, {"File Area 2: Line longer than 32766 characters: read D:\\LISTS\\SFFILES.2 (CD-ROM-listing "
              "stop, exit status 7)"}, {}},
      {"a CD-ROM listing whose lines end in LF alone", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         cdrom_area_2(b);
         b.fs.add_directory("D:\\LISTS");
         b.fs.put("D:\\LISTS\\SFFILES.2", entries(3, 40, "\n"));
       }, 0, {}, {"File Area 2: D:\\LISTS\\SFFILES.2: warning: 3 lines end in LF alone: the board "
                  "and LISTOMAT end a line at CR LF only, so these lines run together (write it "
                  "with CR LF; unix2dos converts it in place)"}},
      {"too many entries before a missing CD-ROM listing", [](MemoryBoard& b) {
         b.add_area(0, kA, entries(700, 12));
         cdrom_area_2(b);
       }, 6, {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: LISTOMAT is not able to handle over 700 files!",
              "File Area 2: Path not found: open D:\\LISTS\\SFFILES.2 for reading (CD-ROM-listing stop"}, {}},
      {"base directory locked", two_areas, 75,
       {"C:\\BBS: Locked by another run (another run holds the board, exit status 75)"}, {},
       "listomat.cfg", "C:\\BBS"},
      {"a night running: the board locked, its areas in flight in the record",
       [](MemoryBoard& b) {
         two_areas(b);
         b.fs.remove(kA + "SFFILES.BBS");
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kA}));
       }, 75, {"C:\\BBS: Locked by another run (another run holds the board, exit status 75)"}, {},
       "listomat.cfg", "C:\\BBS"},
      {"area file locked", two_areas, 75,
       {"C:\\BBS\\SFFAREA.DAT: Locked by another run (another run holds the board, exit status 75)"},
       {}, "listomat.cfg", "C:\\BBS\\SFFAREA.DAT"},
      {"no configuration named", two_areas, 2,
       {"No configuration file is named (no-configuration stop, exit status 2)"}, {}, "  "},
      {"missing configuration", two_areas, 66,
       {"C:\\BBS\\MISSING.CFG: The configuration file is missing (missing-configuration stop, "
        "exit status 66)"}, {}, "missing.cfg"},
      {"a configuration cut short", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.put("C:\\BBS\\SHORT.CFG", crlf({"one", "two", "3"}));
       }, 255, {"Input past end of file: configuration item 4 of C:\\BBS\\SHORT.CFG (failure report"}, {}, "short.cfg"},
      {"missing area file", [](MemoryBoard& b) {
         two_areas(b);
         b.config.data_directory = "C:\\DATA\\";
       }, 66, {"C:\\DATA\\SFFAREA.DAT: The area file is missing (no-area-file stop, exit status 66)"}, {}},
      {"a data directory without its backslash", [](MemoryBoard& b) {
         two_areas(b);
         b.config.data_directory = "C:\\BBS";
       }, 66, {"C:\\BBSSFFAR.DAT: The area file is missing (configuration item 4, the data "
               "directory C:\\BBS, ends without a backslash) (no-area-file stop, exit status 66)"}, {}},
      {"a CD-ROM listing directory without its backslash", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         cdrom_area_2(b);
         b.config.cdrom_directory = "D:\\LISTS";
         b.fs.add_directory("D:\\LISTS");
         b.fs.put("D:\\LISTS\\SFFILES.2", kGood);
       }, 7, {"File Area 2: File not found: open D:\\LISTSSFF.2 for reading (configuration item 8, "
              "the CD-ROM listing directory D:\\LISTS, ends without a backslash) (CD-ROM-listing "
              "stop, exit status 7)"}, {}},
      {"an interrupted run's area, its listing in the backup", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.remove(kA + "SFFILES.BBS");
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kA}));
       }, 0, {}, {"File Area 1: C:\\FILES\\A\\SFFILES.BBS: warning: an interrupted run left the "
                  "area unfinished: the night first makes it whole"}},
      {"an interrupted run's area, its listing nowhere", [](MemoryBoard& b) {
         two_areas(b);
         b.fs.remove(kB + "SFFILES.BBS");
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"2", kB}));
       }, 255, {"File Area 2: File not found: rename C:\\FILES\\B\\SFFILES.BBS to "
                "C:\\FILES\\B\\FILE_LST.OLD (failure report, exit status 255)"},
       {"File Area 2: C:\\FILES\\B\\SFFILES.BBS: warning: an interrupted run left the area"}},
  };
  for (const Case& c : cases) {
    MemoryBoard board;
    c.make(board);
    board.prepare();
    std::unique_ptr<Lock> held = c.locked != nullptr ? board.fs.lock(c.locked) : nullptr;
    const auto before = files_of(board.fs);
    const RunResult check = check_in_memory(board.fs, "\\BBS", c.tail, c.host);
    EXPECT_EQ(files_of(board.fs), before) << c.name << ": the check changed the board";
    EXPECT_EQ(check.status, c.status) << c.name << "\n" << check.log;
    EXPECT_TRUE(appear_in_order(check.errors, c.problems)) << c.name;
    EXPECT_TRUE(appear_in_order(check.warnings, c.warnings)) << c.name;
    const std::string verdict =
        c.status == 75 ? "the night would end with exit status 75: another run holds the board."
        : c.status != 0 ? "the night would end with exit status " + std::to_string(c.status)
        : c.warnings.empty() ? "the night would run clean."
                             : "nothing would stop the night (exit status 0), but mind the warning";
    const std::string summary = counted(static_cast<long>(c.problems.size()), "problem") + ", " +
                                counted(static_cast<long>(c.warnings.size()), "warning") + ": " +
                                verdict;
    EXPECT_NE(check.log.find(summary), std::string::npos) << c.name << "\n" << check.log;
    const RunResult night = run_in_memory(board.fs, "\\BBS", c.tail, board.options);
    EXPECT_EQ(night.status, check.status) << c.name << ": the night\n" << night.log;
    // A failure the check names is said in the night's own words. (Of a
    // directory under a chunk file's name, which the night removes, the
    // memory file system says "File not found" where the host, and the
    // check, say "Path/File access error".)
    const std::string words = failure_words(check.errors);
    if (!words.empty() && std::string(c.name) != "a chunk file that is a directory") {
      EXPECT_NE(night.errors.find(words + "\n"), std::string::npos)
          << c.name << ": the check says\n" << words << "\nthe night\n" << night.errors;
    }
  }
}

// Where the night finds no room, the check says so, in the night's order,
// naming the file that finds none and the shortfall, and ends as the night
// ends: each board is checked and run on a disk of every size from far too
// small to roomy, one area at a time as a night without areas prepared
// ahead works. The night needs the room of the in-progress record, each new
// listing (last night's backup given back by the move before it), the chunk
// files of a listing sorted in two, and the master list as it grows.
TEST(BoardCheck, WhereTheNightFindsNoRoomTheCheckEndsAsTheNight) {
  const struct {
    const char* name;
    std::function<void(MemoryBoard&)> make;
  } boards[] = {
      {"a first night of two areas", [](MemoryBoard& b) {
         b.add_area(0, kA, entries(40, 60));
         b.add_area(0, kB, entries(30, 70));
       }},
      {"a later night", [](MemoryBoard& b) {
         two_areas(b);
         b.add_area(0, "C:\\FILES\\C\\", entries(50, 50));
         b.fs.put("C:\\FILES\\C\\FILE_LST.OLD", entries(50, 50));
       }},
      {"an area sorted in two chunks", [](MemoryBoard& b) {
         b.add_area(0, kA, kGood);
         b.add_area(0, kB, entries(699, 100));
       }},
      {"a CD-ROM area first", [](MemoryBoard& b) {
         b.config.first_cdrom = b.config.last_cdrom = "1";
         b.config.cdrom_directory = "D:\\LISTS\\";
         b.records += area_record(0, "D:\\DISC\\");
         b.fs.add_directory("D:\\LISTS");
         b.fs.put("D:\\LISTS\\SFFILES.1", entries(60, 50));
         b.add_area(0, kB, entries(30, 70));
       }},
  };
  for (const auto& board_case : boards) {
    MemoryBoard board;
    board_case.make(board);
    board.prepare();
    const auto before = files_of(board.fs);
    const std::uint64_t used = RoomLimitedFileSystem(board.fs, 0).used();
    const auto night_on = [&](std::uint64_t room) {
      const auto copy = board.fs.clone();
      RoomLimitedFileSystem disk(*copy, used + room);
      return run_in_memory(disk, "\\BBS", "listomat.cfg", sequential());
    };
    const auto check_on = [&](std::uint64_t room) {
      CheckHost host;
      host.room = [room](const std::string&) { return std::optional<Room>(Room{room, 1, 1}); };
      return check_in_memory(board.fs, "\\BBS", "listomat.cfg", host);
    };
    // The least room the night ends normally in.
    std::uint64_t low = 0, high = 1 << 22;
    ASSERT_EQ(night_on(high).status, 0) << board_case.name;
    while (low + 1 < high) {
      const std::uint64_t mid = (low + high) / 2;
      (night_on(mid).status == 0 ? high : low) = mid;
    }
    std::vector<std::uint64_t> rooms{0, high - 1, high, high + 1};
    for (std::uint64_t room = 512; room < high + 4096; room += high / 23 + 1) rooms.push_back(room);
    for (const std::uint64_t room : rooms) {
      const RunResult check = check_on(room);
      const RunResult night = night_on(room);
      EXPECT_EQ(check.status, night.status)
          << board_case.name << ", " << room << " bytes free\ncheck:\n" << check.log
          << "night:\n" << night.log;
      if (check.status != 0) {
        EXPECT_NE(check.errors.find(": Disk full: the night has written "), std::string::npos)
            << board_case.name << ", " << room << " bytes free\n" << check.errors;
      }
    }
    EXPECT_EQ(files_of(board.fs), before) << board_case.name << ": the check changed the board";
  }
}

// The problem names the file that finds no room, the shortfall and the
// night's ending: here the second area's new listing, beside the record and
// the first area's new listing (the master list still waits in its buffer).
TEST(BoardCheck, TooLittleRoomNamesTheFileAndTheShortfall) {
  MemoryBoard board;
  board.add_area(0, kA, kGood);
  board.add_area(0, kB, kGood);
  board.prepare();
  const std::uint64_t listing = kGood.size() - 2;  // a continuation line joins its entry
  const std::uint64_t needed = 2 * 2048 + 2 * listing;
  CheckHost host;
  host.room = [&](const std::string&) { return std::optional<Room>(Room{needed - 10, 1, 1}); };
  const RunResult check = check_in_memory(board.fs, "\\BBS", "listomat.cfg", host);
  EXPECT_EQ(check.status, 255) << check.log;
  EXPECT_NE(check.errors.find("File Area 2: C:\\FILES\\B\\SFFILES.BBS: Disk full: the night has "
                              "written " + std::to_string(needed) +
                              " bytes on its file system by then, 10 more than the " +
                              std::to_string(needed - 10) +
                              " free (the in-progress record, 2 new listings, the master list) (failure "
                              "report, exit "
                              "status 255)\n"),
            std::string::npos)
      << check.errors;
  // Each file takes whole blocks: the record, the two new listings and the
  // master list one each, the last closed at the end.
  host.room = [&](const std::string&) { return std::optional<Room>(Room{3 * 4096, 1, 4096}); };
  const RunResult blocks = check_in_memory(board.fs, "\\BBS", "listomat.cfg", host);
  EXPECT_NE(blocks.errors.find("C:\\BBS\\ALLFILES.TXT: Disk full: the night has written 16384 "
                               "bytes on its file system by then, 4096 more than the 12288 free "
                               "(the in-progress record, 2 new listings, the master list) "
                               "(merge-failed stop, exit status 5)\n"),
            std::string::npos)
      << blocks.errors;
}

// With areas in flight the night may need more than one area at a time
// does, the new listings of the areas prepared ahead waiting together (of
// those beside last night's backups, the largest that may be in flight at
// once): room for the night one area at a time but not for that is a
// warning, which names what the night takes there.
TEST(BoardCheck, RoomForOneAreaAtATimeButNotForTheAreasInFlightIsAWarning) {
  MemoryBoard board;
  two_areas(board);
  board.add_area(0, "C:\\FILES\\C\\", kGood);
  board.fs.put("C:\\FILES\\C\\FILE_LST.OLD", kGood);
  board.prepare();
  CheckHost host;
  host.areas_in_flight = 3;
  std::uint64_t room = 0;
  RunResult check;
  for (; room < (1u << 20); ++room) {
    host.room = [&](const std::string&) { return std::optional<Room>(Room{room, 1, 1}); };
    check = check_in_memory(board.fs, "\\BBS", "listomat.cfg", host);
    if (check.status == 0) break;
  }
  EXPECT_NE(check.warnings.find("C:\\BBS: warning: " + std::to_string(room) +
                                " bytes free, less than the "),
            std::string::npos)
      << check.warnings;
  EXPECT_NE(check.warnings.find(" bytes the night may write on its file system with 3 areas in "
                                "flight (the in-progress record, 3 new listings, the master list)\n"),
            std::string::npos)
      << check.warnings;
  host.areas_in_flight = 1;
  EXPECT_EQ(check_in_memory(board.fs, "\\BBS", "listomat.cfg", host).warnings.find("bytes free"),
            std::string::npos)
      << "one area at a time, it fits";
}

// A file operation of the check that fails, whichever it is and every time
// it is made (a disk that cannot read a file, a directory that cannot be
// looked at), is a problem the check reports with the failure's message:
// never a clean bill, and never a change to the board.
TEST(BoardCheck, AnyOperationThatFailsIsAProblemAndChangesNothing) {
  MemoryBoard board;
  two_areas(board);
  board.add_area(0, "C:\\FILES\\BIG\\", entries(699, 100));
  cdrom_area_2(board);
  board.fs.add_directory("D:\\LISTS");
  board.fs.put("D:\\LISTS\\SFFILES.4", kGood);
  board.config.first_cdrom = board.config.last_cdrom = "4";
  board.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kA}));
  board.prepare();
  const auto before = files_of(board.fs);
  int clean = -1;
  const std::vector<std::string> operations = operations_of(board.fs, [&](FileSystem& counting) {
    clean = check_in_memory(counting, "\\BBS", "listomat.cfg").status;
  });
  ASSERT_EQ(clean, 0);
  ASSERT_GT(operations.size(), 20u);
  for (const std::string& failing : operations) {
    // The master list's start-up check leaves a name of an area that cannot
    // be looked at to the area's turn, as the night does; the CD-ROM
    // listing's directory is looked at nowhere else.
    if (failing == "stat D:\\LISTS\\") continue;
    FaultyFileSystem faulty(board.fs);
    faulty.set_hook([&](long, const std::string& what) {
      if (what == failing) throw DosError(DosFailure::DiskNotReady);
    });
    const RunResult check = check_in_memory(faulty, "\\BBS", "listomat.cfg");
    EXPECT_NE(check.status, 0) << failing << "\n" << check.log;
    EXPECT_NE(check.errors.find("Disk not ready"), std::string::npos) << failing << "\n" << check.log;
    EXPECT_EQ(files_of(board.fs), before) << failing;
  }
}

// A listing the host will not let the run read (nor write, as mode 000
// leaves it) is one problem, said as the night says it: the night opens
// the listing to read it first, and goes no further.
TEST(BoardCheck, AnUnreadableListingIsOneProblemInTheNightsWords) {
  MemoryBoard board;
  two_areas(board);
  board.fs.set_read_only(kB + "SFFILES.BBS");
  board.prepare();
  FaultyFileSystem unreadable(board.fs);
  unreadable.set_hook([](long, const std::string& what) {
    if (what == "open C:\\FILES\\B\\SFFILES.BBS read") throw DosError(DosFailure::AccessError);
  });
  const RunResult check = check_in_memory(unreadable, "\\BBS", "listomat.cfg");
  EXPECT_EQ(check.status, 255);
  EXPECT_EQ(check.errors.substr(0, check.errors.find("Check: ")),
            "File Area 2: Path/File access error: open C:\\FILES\\B\\SFFILES.BBS for reading "
            "(failure report, exit status 255)\n");
  const RunResult night = run_in_memory(unreadable, "\\BBS", "listomat.cfg");
  EXPECT_NE(night.errors.find("\nPath/File access error: open C:\\FILES\\B\\SFFILES.BBS for "
                              "reading\n"),
            std::string::npos)
      << night.errors;
}

// --- The built program on boards in host directories ---------------------

// A board of a re-sorted area 1 and a CD-ROM area 2 whose listing lies on
// drive D:, each way of breaking it checked by the built program and then
// run as a night.
TEST(BoardCheckProgram, TheCheckEndsAsTheNightWouldAndChangesNothing) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    bool cdrom_mounted;
    int status;
    std::vector<std::string> out;  // in order on standard output
  } cases[] = {
      {"a clean board", [](const TempDir&) {}, true, 0,
       {"Check: 2 areas (1 to re-sort, 1 to copy, 0 to skip), no problems, no warnings: the night "
        "would run clean.\n",
        "LISTOMAT check ends: exit status 0; 0 problems, 0 warnings; "}},
      {"two host names of the listing",
       [](const TempDir& d) { d.write("FILES/A/sffiles.bbs", kGood); }, true, 255,
       {"File Area 1: File has several host names: rename C:\\FILES\\A\\SFFILES.BBS to "
        "C:\\FILES\\A\\FILE_LST.OLD (SFFILES.BBS and sffiles.bbs in ", "/FILES/A) (failure report, "
        "exit status 255)\n"}},
      {"a directory where the listing should be", [](const TempDir& d) {
         std::filesystem::remove(d.path() + "/FILES/A/SFFILES.BBS");
         std::filesystem::create_directories(d.path() + "/FILES/A/SFFILES.BBS");
       }, true, 255,
       {"File Area 1: Path/File access error: rename C:\\FILES\\A\\SFFILES.BBS to "
        "C:\\FILES\\A\\FILE_LST.OLD (a directory, not a file: ", "/FILES/A/SFFILES.BBS) (failure "
        "report, exit status 255)\n"}},
      {"the CD-ROM not mounted", [](const TempDir&) {}, false, 7,
       {"D:\\: warning: the drive's directory ", " is not there: the night finds no file on it\n",
        "File Area 2: Path not found: open D:\\LISTS\\SFFILES.2 for reading (CD-ROM-listing stop, "
        "exit status 7)\n",
        "the night would end with exit status 7, the CD-ROM-listing stop.\n",
        "LISTOMAT check ends: exit status 7; 1 problem, 1 warning; "}},
  };
  for (const auto& c : cases) {
    TempDir board;
    ConfigItems config;
    config.first_cdrom = config.last_cdrom = "2";
    config.cdrom_directory = "D:\\LISTS\\";
    board.write("BBS/LISTOMAT.CFG", config.text());
    board.write("BBS/HEADER.TXT", "Header\r\n");
    board.write("BBS/SFFAREA.DAT", area_record(0, "C:\\FILES\\A\\") + area_record(0, "D:\\"));
    board.write("FILES/A/SFFILES.BBS", kGood);
    board.write("CDROM/LISTS/SFFILES.2", kGood);
    c.make(board);
    const std::vector<std::string> args{
        "-d", "C=" + board.path(), "-d",
        "D=" + board.path() + (c.cdrom_mounted ? "/CDROM" : "/NOCDROM"), "listomat.cfg"};
    std::vector<std::string> check_args{"--check"};
    check_args.insert(check_args.end(), args.begin(), args.end());
    const auto before = host_files(board.path());
    const ProcessResult check = run_binary(check_args, board.path() + "/BBS");
    EXPECT_EQ(host_files(board.path()), before) << c.name << ": the check changed the board";
    EXPECT_EQ(check.status, c.status) << c.name << "\n" << check.out << check.err;
    EXPECT_EQ(check.out.find(" LISTOMAT 2.0 checks the board in C:\\BBS\n"), 19u) << check.out;
    EXPECT_TRUE(appear_in_order(check.out, c.out)) << c.name;
    EXPECT_EQ(check.err, "") << c.name;
    const ProcessResult night = run_binary(args, board.path() + "/BBS");
    EXPECT_EQ(night.status, check.status) << c.name << ": the night\n" << night.out << night.err;
    // The check's line is the night's, the host's reason with it.
    std::string problems;
    for (std::size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = check.out.substr(at, end - at);
      if (line.rfind("File Area ", 0) == 0 && line.find(": warning: ") == std::string::npos) {
        problems += line + "\n";
      }
    }
    const std::string words = failure_words(problems);
    if (!words.empty()) {
      EXPECT_NE(("\n" + night.err).find("\n" + words + "\n"), std::string::npos)
          << c.name << ": the check says\n" << words << "\nthe night\n" << night.err;
    }
    // A night that meets the CD-ROM-listing stop has sorted the area before it.
    EXPECT_EQ(board.exists("FILES/A/FILE_LST.OLD"), c.status == 0 || c.status == 7) << c.name;
  }
}

// Another process holding a lock of the run: the check sees it, says so,
// and leaves it held; the night then ends as the check said.
TEST(BoardCheckProgram, ALockAnotherRunHoldsIsSeenAndLeftAlone) {
  for (const char* locked : {"BBS", "BBS/SFFAREA.DAT"}) {
    TempDir board;
    board.write("BBS/LISTOMAT.CFG", ConfigItems{}.text());
    board.write("BBS/HEADER.TXT", "Header\r\n");
    board.write("BBS/SFFAREA.DAT", area_record(0, "C:\\FILES\\A\\"));
    board.write("FILES/A/SFFILES.BBS", kGood);
    const int fd = ::open((board.path() + "/" + locked).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::string> args{"-d", "C=" + board.path(), "listomat.cfg"};
    const ProcessResult check = run_binary({"-n", args[0], args[1], args[2]}, board.path() + "/BBS");
    EXPECT_EQ(check.status, 75) << locked << "\n" << check.out;
    std::string name = std::string("C:\\") + locked;
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_NE(check.out.find(name + ": Locked by another run (another run holds the board, exit "
                                    "status 75)\n"),
              std::string::npos)
        << locked << "\n" << check.out;
    EXPECT_EQ(run_binary(args, board.path() + "/BBS").status, 75) << locked;
    EXPECT_EQ(board.read("FILES/A/SFFILES.BBS"), kGood) << locked;
    ::close(fd);
    EXPECT_EQ(run_binary({"--check", args[0], args[1], args[2]}, board.path() + "/BBS").status, 0)
        << locked << ": the lock goes with its holder";
  }
}

// A check's log keeps the night's ways: --log=summary keeps the first and
// last lines and what the operator must read.
TEST(BoardCheckProgram, ASummaryLogKeepsTheProblemsAndWarnings) {
  TempDir board;
  board.write("BBS/LISTOMAT.CFG", ConfigItems{}.text());
  board.write("BBS/HEADER.TXT", "Header\r\n");
  board.write("BBS/SFFAREA.DAT", area_record(0, "C:\\FILES\\A\\") +
                                     area_record(0, "C:\\FILES\\B\\"));
  board.write("FILES/A/SFFILES.BBS", entries(3, 20, "\n"));
  const std::vector<std::string> args{"--check", "--log=summary", "-d", "C=" + board.path(),
                                      "listomat.cfg"};
  const ProcessResult check = run_binary(args, board.path() + "/BBS");
  EXPECT_EQ(check.status, 255);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(check.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 5u) << check.out;
  EXPECT_NE(lines[0].find(" LISTOMAT 2.0 checks the board in C:\\BBS"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("File Area 1: C:\\FILES\\A\\SFFILES.BBS: warning: 3 lines end in LF alone", 0),
            0u);
  EXPECT_EQ(lines[2], "File Area 2: Path not found: rename C:\\FILES\\B\\SFFILES.BBS to "
                      "C:\\FILES\\B\\FILE_LST.OLD (failure report, exit status 255)");
  EXPECT_EQ(lines[3].rfind("Check: 2 areas", 0), 0u);
  EXPECT_NE(lines[4].find(" LISTOMAT check ends: exit status 255; 1 problem, 1 warning; "),
            std::string::npos);

  // Put right, the board's summary still says what the check found.
  board.write("FILES/A/SFFILES.BBS", entries(3, 20));
  board.write("FILES/B/SFFILES.BBS", entries(3, 20));
  const ProcessResult clean = run_binary(args, board.path() + "/BBS");
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find("\nCheck: 2 areas (2 to re-sort, 0 to copy, 0 to skip), no problems, "
                           "no warnings: the night would run clean.\n"),
            std::string::npos)
      << clean.out;
}

}  // namespace
}  // namespace listomat::test

// The report of the board (listomat --report), whole in process on boards
// in memory: each finding in plain and as JSON, the exit status, what is
// left out, the entries new since the last night and the list of them that
// a report and a night write, and a report that changes nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"

namespace listomat::test {
namespace {

// Areas are configured with a closing backslash, but the report prints the directory without it.
const std::string kA = "C:\\FILES\\A\\";
const std::string kB = "C:\\FILES\\B\\";

// Area 1: two header lines, two entries (one with a continuation line), a
// comment, a section title and a divider; both files there.
const std::string kListing = crlf({"Area A", "======", "ONE.ZIP     10  a file", "; a comment",
                                   " Section title", "---------",
                                   "TWO.ZIP     20  another", "\x02" "more of it"});

// The files hold 9 and 3 bytes, while the listing claims 10 and 20. The report adds up what is on
// disk, hence the 12 bytes expected in the cases below.
void area_a(MemoryBoard& b) {
  b.add_area(0, kA, kListing);
  b.fs.put(kA + "ONE.ZIP", "one bytes");
  b.fs.put(kA + "TWO.ZIP", "two");
}

// Area 2 lists ONE.ZIP too, its file holding `bytes`.
void area_b_with_one(MemoryBoard& b, const std::string& bytes) {
  // The size in the entry plays no part in the comparison of areas; the bytes of the file decide.
  b.add_area(0, kB, crlf({"Area B", "======", "ONE.ZIP  9  the same name"}));
  b.fs.put(kB + "ONE.ZIP", bytes);
}

// The lines of `log` that are JSON objects.
std::vector<std::string> json_lines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    // For a last line without a newline, end is npos and the length is far too large; substr cuts
    // it at the end of the log.
    const std::string line = log.substr(at, end - at);
    // front() may not be called on an empty string, so the empty test has to come first.
    if (!line.empty() && line.front() == '{') lines.push_back(line);
    // npos + 1 would wrap to 0 and start over without end, so a last line without a newline ends
    // the loop by setting at to the size.
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return lines;
}

// Compares whole lines, so an expected object also proves that no further fields follow. An area
// that cannot be read must end after its findings, with no counts.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BoardReport, EachKindOfFindingInPlainAndAsJson) {
  const struct {
    const char* name;
    std::function<void(MemoryBoard&)> make;
    // 0 when nothing is out of place, 1 as soon as there is a finding, be it in an area or between
    // areas.
    int status;
    std::vector<std::string> plain;  // in order
    std::vector<std::string> json;   // whole lines, anywhere
    std::string ignore_list = {};
  } cases[] = {
      {"everything matches", [](MemoryBoard& b) { area_a(b); }, 0,
       {"Report: 1 area (1 re-sorted, 0 CD-ROM, 0 skipped): 2 entries, 2 files, 12 bytes; 0 new "
        "since the last night (not known in 1 area); nothing out of place.\n"},
       {R"({"kind":"area","area":1,"directory":"C:\\FILES\\A","findings":0,"entries":2,"files":2,"bytes":12,"new":null,"new_not_known":"no FILE_LST.OLD: the night has not sorted the area yet"})"}},
      {"a file missing", [](MemoryBoard& b) {
         area_a(b);
         // The entry still counts but the file does not: 2 entries, 1 file, 12 - 3 = 9 bytes.
         b.fs.remove(kA + "TWO.ZIP");
       }, 1,
       {"File Area 1: C:\\FILES\\A\n", "  listed but missing: TWO.ZIP\n",
        "  2 entries, 1 files, 9 bytes; new since the last night not known: no FILE_LST.OLD",
        "; 1 finding in 1 area.\n"},
       {R"({"kind":"missing","area":1,"name":"TWO.ZIP"})"}},
      {"a file no entry names", [](MemoryBoard& b) {
         area_a(b);
         // Five bytes on top of the 12 give 17. A file without an entry counts among the files but
         // not among the entries.
         b.fs.put(kA + "EXTRA.ZIP", "12345");
       }, 1,
       {"File Area 1: C:\\FILES\\A\n", "  on disk but not listed: EXTRA.ZIP (5 bytes)\n",
        "  2 entries, 3 files, 17 bytes;"},
       {R"({"kind":"unlisted","area":1,"name":"EXTRA.ZIP","size":5})"}},
      {"a name listed twice", [](MemoryBoard& b) {
         area_a(b);
         // Names are compared without regard to case, so one.zip is a second ONE.ZIP and the area
         // has 3 entries. The finding gives the name once, with the number of times.
         b.fs.put(kA + "SFFILES.BBS", kListing + crlf({"one.zip 10 again, in lower case"}));
       }, 1, {"File Area 1: C:\\FILES\\A\n", "  listed 2 times: ONE.ZIP\n", "  3 entries,"},
       {R"({"kind":"listed_again","area":1,"name":"ONE.ZIP","times":2})"}},
      {"a name in two areas, the same bytes", [](MemoryBoard& b) {
         area_a(b);
         // No area has a finding of its own here, yet a name in several areas is enough for status
         // 1. same_bytes holds groups of area numbers, here the one group 1, 2.
         area_b_with_one(b, "one bytes");
       }, 1,
       {"Listed in several areas:\n", "  ONE.ZIP: File Areas 1, 2; the same bytes in 1, 2\n",
        " bytes; 0 new since the last night (not known in 2 areas); 1 name listed in several "
        "areas.\n"},
       {R"({"kind":"several_areas","name":"ONE.ZIP","areas":[1,2],"same_bytes":[[1,2]]})"}},
      {"a name in two areas, as large but other bytes", [](MemoryBoard& b) {
         area_a(b);
         // Nine bytes in both areas, differing in case alone: an equal size must not be taken for
         // equal contents.
         area_b_with_one(b, "one BYTES");
       }, 1, {"Listed in several areas:\n", "  ONE.ZIP: File Areas 1, 2\n"},
       {R"({"kind":"several_areas","name":"ONE.ZIP","areas":[1,2],"same_bytes":[]})"}},
      {"a name in two areas, its file missing in one", [](MemoryBoard& b) {
         area_a(b);
         // Area 2 gets the entry without the file. That makes two findings, one for the missing
         // file and one for the shared name, and no group of equal bytes, as there is one file to
         // read.
         b.add_area(0, kB, crlf({"Area B", "======", "ONE.ZIP  9  the same name"}));
       }, 1, {"File Area 2: C:\\FILES\\B\n", "  listed but missing: ONE.ZIP\n",
              "  ONE.ZIP: File Areas 1, 2\n"},
       {R"({"kind":"several_areas","name":"ONE.ZIP","areas":[1,2],"same_bytes":[]})"}},
      {"two areas of one directory", [](MemoryBoard& b) {
         area_a(b);
         // The second area of a directory is pointed to the first instead of being reported again.
         b.add_area(0, kA);
       }, 1, {"File Area 2: C:\\FILES\\A\n", "  the directory of File Area 1, reported there\n"},
       {R"({"kind":"same_directory","area":2,"directory":"C:\\FILES\\A","as_area":1})"}},
      {"a listing missing", [](MemoryBoard& b) {
         area_a(b);
         // The directory stays, so the failure is "File not found" on the listing. The next case
         // has no directory at all and gets "Path not found" on the directory.
         b.fs.remove(kA + "SFFILES.BBS");
       }, 1, {"File Area 1: C:\\FILES\\A\n",
              "  cannot be read: C:\\FILES\\A\\SFFILES.BBS: File not found\n"},
       {R"({"kind":"unreadable","area":1,"path":"C:\\FILES\\A\\SFFILES.BBS","failure":"File not found"})",
        R"({"kind":"area","area":1,"directory":"C:\\FILES\\A","findings":1})"}},
      {"an area directory missing", [](MemoryBoard& b) { b.add_area(0, kA); }, 1,
       {"File Area 1: C:\\FILES\\A\n", "  cannot be read: C:\\FILES\\A: Path not found\n"},
       {R"({"kind":"unreadable","area":1,"path":"C:\\FILES\\A","failure":"Path not found"})"}},
      {"the area's and the run's own files, hidden files and ignored names", [](MemoryBoard& b) {
         area_a(b);
         b.fs.put(kA + "FILE_LST.OLD", kListing);
         b.fs.put(kA + "LISTOMA3.TMP", "");
         b.fs.put(kA + ".~SFFILES.BBS.lmtmp", "");
         // This file and READ.ME belong to no run; without the ignore list they would be findings.
         b.fs.put(kA + "FILE_ID.DIZ", "");
         b.fs.put(kA + "READ.ME", "");
         // The base directory as an area: the configuration, area file,
         // header, master list and record are the run's.
         b.add_area(0, "C:\\BBS\\", crlf({"Base", "===="}));
         b.fs.put("C:\\BBS\\ALLFILES.TXT", "last night's\r\n");
         b.fs.put("C:\\BBS\\LISTOMAT.RUN", "");
         b.fs.put("C:\\BBS\\IGNORE.LST", "");
         // Covers the forms a line may take: a comment after a semicolon, a wildcard in lower case
         // that has to match FILE_ID.DIZ, a name with blanks around it, an empty line, and endings
         // with and without CR.
         b.fs.put("C:\\BBS\\IGNORE.LST", "; names the report leaves out\n*.diz\n  READ.ME  \r\n\n");
       }, 0, {"; nothing out of place.\n"}, {}, "C:\\BBS\\IGNORE.LST"},
  };
  for (const auto& c : cases) {
    for (const ReportForm form : {ReportForm::Plain, ReportForm::Json}) {
      MemoryBoard board;
      c.make(board);
      board.prepare();
      // Taken after prepare(), which puts the run's own files on the board; taken earlier, the
      // snapshot would differ for that reason alone.
      const auto before = files_of(board.fs);
      ReportRequest request;
      request.form = form;
      request.ignore_list = c.ignore_list;
      const RunResult r = board.report(request);
      EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.log;
      EXPECT_EQ(files_of(board.fs), before) << c.name << ": the report changed the board";
      if (form == ReportForm::Plain) {
        EXPECT_TRUE(appear_in_order(r.log, c.plain)) << c.name;
        // An area without findings gets no heading, so a report with status 0 may not contain one.
        EXPECT_TRUE(c.status != 0 || r.log.find("File Area ") == std::string::npos) << c.name;
        continue;
      }
      const std::vector<std::string> lines = json_lines(r.log);
      // As many objects as newlines means that no line of the JSON form is anything but an object.
      EXPECT_EQ(lines.size(), std::count(r.log.begin(), r.log.end(), '\n')) << c.name << r.log;
      for (const std::string& line : c.json) {
        EXPECT_TRUE(has_line(lines, line)) << c.name << "\n" << line << "\n" << r.log;
      }
      // rfind from position 0 tests for a prefix. The line for the whole board comes after those
      // of areas and findings, so a reader can take the last line as the total.
      EXPECT_EQ(lines.back().rfind(R"({"kind":"board",)", 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace listomat::test

namespace listomat::test {
namespace {

const std::string kNewFiles = "C:\\BBS\\NEWFILES.TXT";

std::string reported_new_files(MemoryBoard& board) {
  ReportRequest request;
  request.new_files = "newfiles.txt";  // relative to the DOS current directory
  const RunResult r = board.report(request);
  // Status 1 is accepted because these boards list names such as NEW.ZIP without a file, which is
  // a finding but does not keep the list from being written.
  EXPECT_LE(r.status, 1) << r.log;
  return board.fs.get(kNewFiles);
}

// Two areas sorted by a first night, uploads appended to area 1's listing
// during the day; the list a report writes then is the list the next night
// writes, before it sorts them in.
TEST(NewFilesList, AfterTwoNightsWithUploadsBetween) {
  MemoryBoard board;
  board.options.new_files = kNewFiles;
  area_a(board);
  board.add_area(0, kB, crlf({"Area B", "======", "B.ZIP 1 b"}));
  // An area the night passes over: the lists expected below say nothing about it, not even that
  // its new files are not known.
  board.add_area(500, "C:\\SYSOP\\");
  // A first night: nothing is known yet, and the list says so.
  const std::string first = reported_new_files(board);
  ASSERT_EQ(board.run().status, 0);
  // The night takes its list before it sorts. Taken afterwards, the list would find the
  // FILE_LST.OLD files just made and could no longer say "not known".
  EXPECT_EQ(board.fs.get(kNewFiles), first);
  EXPECT_EQ(first, crlf({"No new files since the last night.", "", "Area A",
                         "New files of File Area 1 not known: no FILE_LST.OLD: the night has "
                         "not sorted the area yet",
                         "", "Area B",
                         "New files of File Area 2 not known: no FILE_LST.OLD: the night has "
                         "not sorted the area yet"}));
  // Right after the night nothing is new.
  EXPECT_EQ(reported_new_files(board), crlf({"No new files since the last night."}));

  // Appended to the sorted listing, since new entries are recognised by what follows last night's
  // text. The two uploads are left out of alphabetical order on purpose.
  board.fs.put(kA + "SFFILES.BBS",
               board.listing(kA) + crlf({"NEW.ZIP     30  an upload", "\x02" "with more",
                                         "ALSO.ZIP 4 uploaded after it"}));
  const std::string day = reported_new_files(board);
  // Uploads keep the order in which they came, NEW before ALSO, under the first header line of
  // their area. Area B has nothing new and is left out.
  EXPECT_EQ(day, crlf({"New files since the last night", "", "Area A", "NEW.ZIP     30  an upload",
                       std::string(33, ' ') + "with more", "ALSO.ZIP 4 uploaded after it"}));
  const RunResult night = board.run();
  ASSERT_EQ(night.status, 0) << night.log;
  EXPECT_EQ(board.fs.get(kNewFiles), day);
  // The count is of entries, so the continuation of NEW.ZIP does not make it 3.
  EXPECT_TRUE(appear_in_order(night.log, {"WERE ALL DONE!",
                                          "New files since the last night: 2 in 1 area; written "
                                          "to C:\\BBS\\NEWFILES.TXT."}));
  // The uploads are sorted in now: the next list is empty again.
  EXPECT_EQ(reported_new_files(board), crlf({"No new files since the last night."}));

  // A listing edited by hand is not guessed at.
  board.fs.put(kB + "SFFILES.BBS", crlf({"Area B", "======", "C.ZIP 1 c"}));
  EXPECT_NE(reported_new_files(board).find("New files of File Area 2 not known: SFFILES.BBS is "
                                           "not last night's sorted listing with entries after it"),
            std::string::npos);
}

TEST(NewFilesList, ANightThatCannotWriteItEndsWithItsWorkDone) {
  MemoryBoard board;
  board.options.new_files = kNewFiles;
  area_a(board);
  FaultyFileSystem faulty(board.fs);
  faulty.set_hook([](long, const std::string& what) {
    // Matched as a prefix, because the description of an open goes on after the path.
    if (what.rfind("open C:\\BBS\\.~NEWFILES.TXT.lmtmp", 0) == 0) throw DosError(DosFailure::DiskFull);
  });
  const RunResult r = board.run_through(faulty);
  // A status of its own, so that a caller can tell a missing list from a night that stopped. The
  // sorted area and the master list must both be there.
  EXPECT_EQ(r.status, kExitOutputFailed) << r.log;
  EXPECT_TRUE(appear_in_order(r.errors, {"The new-files list was not written: Disk full"}));
  EXPECT_TRUE(board.fs.has(kA + "FILE_LST.OLD"));
  EXPECT_TRUE(board.fs.has("C:\\BBS\\ALLFILES.TXT"));
  EXPECT_FALSE(board.fs.has(kNewFiles));
}

TEST(NewFilesList, ItNeverReplacesAFileOfTheBoard) {
  // FILE_LST.OLD does not exist on this board yet, so the name itself must be refused, not just a
  // file found there. listomat.cfg is relative and in lower case and has to be resolved before it
  // is compared.
  for (const std::string& path : {kA + "SFFILES.BBS", kA + "FILE_LST.OLD",
                                  std::string("C:\\BBS\\ALLFILES.TXT"), std::string("listomat.cfg"),
                                  std::string("C:\\BBS\\HEADER.TXT")}) {
    MemoryBoard board;
    area_a(board);
    board.prepare();
    const auto before = files_of(board.fs);
    board.options.new_files = path;
    const RunResult night = board.run();
    // The refusal has to come before the first area is sorted, or the comparison of files below
    // would fail.
    EXPECT_EQ(night.status, kExitFailure) << path << "\n" << night.log;
    EXPECT_NE(night.errors.find("would replace a file of the board"), std::string::npos) << path;
    EXPECT_EQ(files_of(board.fs), before) << path << ": the night went on";
    ReportRequest request;
    request.new_files = path;
    EXPECT_EQ(board.report(request).status, kExitFailure) << path;
    EXPECT_EQ(files_of(board.fs), before) << path << ": the report wrote it";
  }
}

// Each operation of a report failing, every time it is made: the report
// says so, as a finding or by its status, and changes nothing.
TEST(BoardReport, AnyOperationThatFailsIsToldAndChangesNothing) {
  MemoryBoard board;
  area_a(board);
  area_b_with_one(board, "one bytes");
  // The same text as the listing, so the area has a known last night and nothing new. It also adds
  // the reading of this file to the operations that are made to fail.
  board.fs.put(kA + "FILE_LST.OLD", kListing);
  board.config.first_cdrom = board.config.last_cdrom = "3";
  board.config.cdrom_directory = "D:\\LISTS\\";
  // Area 3 is the CD-ROM area: its listing is SFFILES.3 in D:\LISTS, while its files lie in
  // D:\DISC, so failures on both paths are covered.
  board.records += area_record(0, "D:\\DISC\\");
  board.fs.add_directory("D:\\LISTS");
  board.fs.add_directory("D:\\DISC");
  board.fs.put("D:\\LISTS\\SFFILES.3", kListing);
  board.fs.put("D:\\DISC\\ONE.ZIP", "one bytes");
  board.fs.put("D:\\DISC\\TWO.ZIP", "two");
  board.prepare();
  const auto before = files_of(board.fs);
  RunResult clean;
  // A first run without failures gives both the names of the operations to break and the log that
  // each broken run has to differ from.
  const std::vector<std::string> operations = operations_of(board.fs, [&](FileSystem& counting) {
    clean = report_in_memory(counting, "\\BBS", "listomat.cfg");
  });
  ASSERT_EQ(clean.status, 1) << clean.log;  // ONE.ZIP in three areas
  // Without a lower limit, an empty or very short list would let the loop below pass without
  // testing much.
  ASSERT_GT(operations.size(), 20u);
  for (const std::string& failing : operations) {
    FaultyFileSystem faulty(board.fs);
    faulty.set_hook([&](long, const std::string& what) {
      if (what == failing) throw DosError(DosFailure::DiskNotReady);
    });
    const RunResult r = report_in_memory(faulty, "\\BBS", "listomat.cfg");
    EXPECT_NE(r.log, clean.log) << failing;
    EXPECT_NE(r.log.find("Disk not ready"), std::string::npos) << failing << "\n" << r.log;
    // The failure must come out as a disk error that the report has handled, not as an unexpected
    // exception caught at the top.
    EXPECT_EQ(r.log.find("Internal error"), std::string::npos) << failing << "\n" << r.log;
    EXPECT_EQ(files_of(board.fs), before) << failing;
  }
}

}  // namespace
}  // namespace listomat::test

namespace listomat::test {
namespace {

// Areas read ahead on threads are reported as the areas one after another
// are: more areas than are ever read ahead at once, some with findings,
// two of one directory, names in several areas.
TEST(BoardReportAhead, AreasReadAheadOnThreadsReportAsOneAfterAnother) {
  MemoryBoard board;
  for (int area = 1; area <= 40; ++area) {
    // Areas 38, 39 and 40 fall on the directories of 1, 2 and 3, as 38 % 37 is 1. Area 37 gets A0
    // to itself.
    const std::string dir = "C:\\FILES\\A" + std::to_string(area % 37) + "\\";
    std::vector<std::string> lines{"Area " + std::to_string(area), "===="};
    for (int entry = 0; entry < area % 7; ++entry) {
      // There are 23 names, F0 to F22, so 40 areas are bound to share some. The number of entries
      // runs from 0 to 6.
      lines.push_back("F" + std::to_string((area * 5 + entry) % 23) + ".ZIP  1  a file");
    }
    board.add_area(0, dir, crlf(lines));
    for (std::size_t line = 2; line < lines.size(); ++line) {
      if ((area + line) % 5 != 0) board.fs.put(dir + lines[line].substr(0, lines[line].find(' ')), "x");
    }
    if (area % 6 == 0) board.fs.put(dir + "EXTRA.ZIP", "extra");
  }
  for (const ReportForm form : {ReportForm::Plain, ReportForm::Json}) {
    ReportRequest request;
    request.form = form;
    const RunResult one_by_one = board.report(request);
    // This check and the next make sure that the board does produce findings and a shared
    // directory; two logs with nothing in them would be equal too.
    ASSERT_EQ(one_by_one.status, 1);
    ASSERT_NE(one_by_one.log.find(form == ReportForm::Plain
                                      ? "the directory of File Area 1, reported there"
                                      : R"("kind":"same_directory","area":38)"),
              std::string::npos)
        << one_by_one.log;
    request.threads = 4;
    const RunResult ahead = board.report(request);
    EXPECT_EQ(ahead.status, one_by_one.status);
    // The whole log must be the same, so the order of areas and findings may not depend on which
    // thread finishes first.
    EXPECT_EQ(ahead.log, one_by_one.log);
  }
}

}  // namespace
}  // namespace listomat::test

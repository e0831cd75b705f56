// The built program on boards in host directories, as an operator or a
// nightly job runs it: the command line, drive mappings, the log on standard
// output, stops on standard error and the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <regex>

#include "board/exit_status.h"
#include "run/command_line.h"
#include "support/board.h"

namespace listomat::test {
namespace {

// The parser is called directly, so no process starts. The good line mixes the short and the long
// option and gives one drive letter in each case; c must come back as C. What follows the options
// is joined with one blank into a single tail, and the blank that ends "board.cfg " is kept.
TEST(CommandLine, OptionsDrivesAndTail) {
  CommandLine cl = parse_command_line({"-d", "c=/srv/bbs", "--drive", "D:=/cd", "-q", "my", "board.cfg "});
  ASSERT_EQ(cl.drives.size(), 2u);
  EXPECT_EQ(cl.drives[0], (std::pair<char, std::string>{'C', "/srv/bbs"}));
  EXPECT_EQ(cl.drives[1], (std::pair<char, std::string>{'D', "/cd"}));
  EXPECT_TRUE(cl.quiet);
  EXPECT_EQ(cl.tail, "my board.cfg ");
  // After "--" a word that starts with a dash is no longer an option, which is how a configuration
  // file with such a name can be given.
  EXPECT_EQ(parse_command_line({"--", "-odd.cfg"}).tail, "-odd.cfg");

  // Each of these must throw rather than be repaired or ignored. The twice-mapped drive is given
  // once as C and once as c, so the duplicate shows only after the letters are brought to one
  // case.
  const struct {
    const char* name;
    std::vector<std::string> args;
  } bad[] = {
      {"unknown option", {"-x", "a.cfg"}},
      {"drive letter not a letter", {"-d", "1=/tmp", "a.cfg"}},
      {"drive without directory", {"-d", "C=", "a.cfg"}},
      {"drive without =", {"-d", "C/tmp", "a.cfg"}},
      {"drive mapped twice", {"-d", "C=/a", "-d", "c=/b", "a.cfg"}},
      {"missing drive argument", {"-d"}},
  };
  for (const auto& c : bad) {
    EXPECT_THROW(parse_command_line(c.args), std::invalid_argument) << c.name;
  }
}

// A board in a host directory: C:\BBS with the configuration, area file and
// header, and the areas' listings.
struct HostBoard {
  // The files are written from the member config, so a setting must be changed in the ConfigItems
  // passed in; changing config afterwards leaves LISTOMAT.CFG as it was. The area file is not
  // written here: a run that gets past its configuration needs areas() first, even for an empty
  // board.
  explicit HostBoard(ConfigItems c = {}) : config(std::move(c)) {
    dir.write("BBS/LISTOMAT.CFG", config.text());
    dir.write("BBS/HEADER.TXT", "Header\r\n");
  }
  void areas(const std::string& records) const { dir.write("BBS/SFFAREA.DAT", records); }
  // Drive C is mapped to the temporary directory ahead of the caller's arguments, and the program
  // starts in the host directory below it. With the default "BBS" it therefore sees C:\BBS as its
  // current directory, and a bare "listomat.cfg" is looked for there.
  ProcessResult run(std::vector<std::string> args, const std::string& from = "BBS") const {
    std::vector<std::string> all{"-d", "C=" + dir.path()};
    all.insert(all.end(), args.begin(), args.end());
    return run_binary(all, dir.path() + "/" + from);
  }
  ConfigItems config;
  // Its destructor removes the whole tree, so whatever a test wants to read must be read while the
  // board is in scope.
  TempDir dir;
};

TEST(Program, HelpVersionAndCommandLineErrors) {
  TempDir here;
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"help", {"--help"}, 0, "Exit status:", ""},
      {"version", {"-V"}, 0, "LISTOMAT 2.0", ""},
      {"bad option", {"--frobnicate"}, 2, "", "listomat: unknown option '--frobnicate'"},
      {"bad drive letter", {"-d", "%=/tmp", "x.cfg"}, 2, "", "listomat: bad drive letter"},
      {"directory that is not one", {"-d", "C=/nonexistent/dir", "x.cfg"}, 2, "", "listomat: "},
      {"no configuration named", {}, 2, "", "Missing Configuration file!\n\nPlease read LISTOMAT.DOC!"},
  };
  for (const auto& c : cases) {
    ProcessResult r = run_binary(c.args, here.path());
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name << ": no escapes in a log";
  }
}

// The usage text lists every exit status of the table, each once, in order.
TEST(Program, UsageTextListsEveryExitStatus) {
  const std::string usage = usage_text();
  std::size_t at = usage.find("Exit status:\n");
  ASSERT_NE(at, std::string::npos) << usage;
  for (const ExitStatusMeaning& e : kExitStatuses) {
    // The line break and blanks around the number make it match as a whole: the pattern for 2 does
    // not match the line of 255.
    const std::string line = "\n  " + std::to_string(e.status) + " ";
    const std::size_t found = usage.find(line, at);
    ASSERT_NE(found, std::string::npos) << "no line for " << e.status << "\n" << usage;
    // This search runs on to the end of the text, so a second line for the same status is found
    // wherever it stands below the first.
    EXPECT_EQ(usage.find(line, found + 1), std::string::npos) << e.status << " listed twice";
    // The next status is searched from here on, so a line placed above its predecessor in the
    // table counts as missing. That is what checks the order.
    at = found;
  }
}

TEST(Program, CurrentDirectoryOutsideEveryDriveOrNotAnEightThreeName) {
  TempDir board;
  // Only the directory matters; writing a file is the way TempDir creates one.
  board.write("Long Name Dir/x", "");
  ProcessResult r = run_binary({"-d", "C=" + board.path(), "x.cfg"}, board.path() + "/Long Name Dir");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("listomat: "), std::string::npos) << r.err;
  // The first line break must be the last character. For empty output both sides would be npos and
  // compare equal, so this relies on the check above having found some text.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;

  // Outside every drive: the root of the lowest drive letter.
  TempDir elsewhere;
  board.write("BBS/LISTOMAT.CFG", ConfigItems{}.text());
  // From the root of C: the bare name in the command reaches this copy, not the one in BBS.
  board.write("LISTOMAT.CFG", ConfigItems{}.text());
  board.write("BBS/HEADER.TXT", "");
  board.write("BBS/SFFAREA.DAT", "");
  // D is mapped first and its directory is empty, so the run succeeds only if the letter decides
  // and not the order of the options. The unnamed TempDir is the current directory; it lives to
  // the end of the full expression, thus until the program has ended.
  r = run_binary({"-d", "D=" + elsewhere.path(), "-d", "C=" + board.path(), "listomat.cfg"},
                 TempDir().path());
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Program, NightlyRunOnACrLfBoardLogsEveryStep) {
  ConfigItems config;
  config.skip_level = "20";
  config.header_lines = "1";
  HostBoard board(config);
  board.dir.write("files/util/sffiles.bbs",  // found whatever its case on the host
                  crlf({"Utilities", "ZIP.ZIP 1 z", "ARJ.EXE 2 a", "\x02more of arj"}));
  // Left out of order on purpose: the skipped area must still read B, A after the run.
  board.dir.write("files/Sysop/SFFILES.BBS", crlf({"Sysop", "B", "A"}));
  // With skip level 20, access word 5 is below it and area 1 is re-sorted, while 20 equals it and
  // area 2 is skipped. This gives the counts in the log's last line.
  board.areas(area_record(5, "C:\\FILES\\UTIL\\") + area_record(20, "C:\\FILES\\SYSOP\\"));
  ProcessResult r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The log's first and last lines tell nights apart: the local date and
  // time, then the version and the base directory, or the ending.
  const std::regex first(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LISTOMAT 2\.0 begins in C:\\BBS\n)");
  const std::regex last(
      R"(\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LISTOMAT ends: normal end, exit status 0; )"
      R"(2 areas: 1 re-sorted, 0 copied, 1 skipped; \d+\.\d\d s\n$)");
  std::smatch head, tail;
  ASSERT_TRUE(std::regex_search(r.out, head, first)) << r.out;
  ASSERT_TRUE(std::regex_search(r.out, tail, last)) << r.out;
  // The match of the first line includes its line break, and the match of the last line starts at
  // the line break before it. The + 1 leaves that break in the middle part, so the part is made of
  // whole lines, from the title to "WERE ALL DONE!".
  const std::string between = r.out.substr(
      static_cast<std::size_t>(head.length(0)),
      static_cast<std::size_t>(tail.position(0) + 1 - head.length(0)));
  // The whole text is compared, so the skipped area 2 must not add a line of its own.
  EXPECT_EQ(between,
            "                   LISTOMAT - file area listing sorter\n"
            "             LISTOMAT Version 2.0\n"
            "Renaming C:\\FILES\\UTIL\\SFFILES.BBS to C:\\FILES\\UTIL\\FILE_LST.OLD.\n"
            "Reading File Area 1 listing.\n"
            "File Area: 1  SORTING!\n"
            "File Area: 1  SORTING DONE!\n"
            "Merging file record: 1 into C:\\BBS\\ALLFILES.TXT.\n"
            "File Area: 1  Merging DONE!\n"
            "\n"
            "WERE ALL DONE!\n");
  // The new listing takes the host name the old one had; the backup, a new
  // name, is spelt in upper case.
  EXPECT_FALSE(board.dir.exists("files/util/SFFILES.BBS"));
  // The continuation line is joined to its entry: the CR LF between them is gone, the \x02 stays,
  // and both move ahead of ZIP.ZIP together. The one header line keeps its place.
  EXPECT_EQ(board.dir.read("files/util/sffiles.bbs"),
            crlf({"Utilities", "ARJ.EXE 2 a\x02more of arj", "ZIP.ZIP 1 z"}));
  EXPECT_TRUE(board.dir.exists("files/util/FILE_LST.OLD"));
  EXPECT_EQ(board.dir.read("files/Sysop/SFFILES.BBS"), crlf({"Sysop", "B", "A"}));
  EXPECT_TRUE(board.dir.exists("BBS/ALLFILES.TXT"));
}

TEST(Program, TheLogsLastLineTellsHowTheRunEnded) {
  const struct {
    const char* name;
    std::string records;
    bool backup_left;
    const char* config_name;
    // Each text stops before the run time, which differs from run to run. In the stop case the
    // area is counted but is in none of the three tallies, because the run ended before finishing
    // it.
    const char* ending;
  } cases[] = {
      {"an empty board", "", false, "listomat.cfg",
       "normal end, exit status 0; 0 areas: 0 re-sorted, 0 copied, 0 skipped; "},
      {"a stop", area_record(0, "C:\\FILES\\"), true, "listomat.cfg",
       "backup-exists stop, exit status 3; 1 area: 0 re-sorted, 0 copied, 0 skipped; "},
      {"the failure report", "", false, "missing.cfg",
       "failure report, exit status 255; 0 areas: 0 re-sorted, 0 copied, 0 skipped; "},
  };
  for (const auto& c : cases) {
    ConfigItems config;
    // With this policy a FILE_LST.OLD left in the area stops the run with status 3 instead of
    // being replaced. The other cases have no area and never get that far.
    config.backup_policy = "NO";
    HostBoard board(config);
    board.areas(c.records);
    board.dir.write("FILES/SFFILES.BBS", crlf({"H1", "H2", "B", "A"}));
    if (c.backup_left) board.dir.write("FILES/FILE_LST.OLD", crlf({"last night"}));
    const ProcessResult r = board.run({c.config_name});
    const std::size_t at = r.out.rfind(" LISTOMAT ends: ");
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.out;
    // 16 is the length of " LISTOMAT ends: ", so the comparison starts right behind it and covers
    // only as many characters as the expected ending has.
    EXPECT_EQ(r.out.compare(at + 16, std::strlen(c.ending), c.ending), 0)
        << c.name << "\n" << r.out.substr(at);
  }
}

// No area file is written, since the run must fail earlier, on opening its configuration. The
// message gives the full DOS name in upper case although the command said "other.cfg".
TEST(Program, FailureReportNamesTheFileOnStandardError) {
  HostBoard board;
  ProcessResult r = board.run({"other.cfg"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("File not found: open C:\\BBS\\OTHER.CFG for reading"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Press any key"), std::string::npos) << "no key wait when redirected";
}

TEST(Program, PutBackListingIsReplacedCleanlyByTheNextRun) {
  // A first run fails inside the area, so its listing is put back beside
  // FILE_LST.OLD (linked where the host allows); the operator mends the
  // listing in place, which the backup's name shares; the next run must
  // still remove that backup and re-sort the listing.
  HostBoard board;
  // The \x1a before the last entry makes the first run fail; the mended listing further down
  // differs from this one only in lacking it.
  const std::string original = crlf({"H1", "H2", "C", "A"}) + "\x1a" + crlf({"B"});
  board.dir.write("FILES/SFFILES.BBS", original);
  board.areas(area_record(0, "C:\\FILES\\"));
  ProcessResult r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Restored C:\\FILES\\SFFILES.BBS from C:\\FILES\\FILE_LST.OLD."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), original);
  EXPECT_EQ(board.dir.read("FILES/FILE_LST.OLD"), original);
  struct stat listing {}, backup {};
  ASSERT_EQ(stat((board.dir.path() + "/FILES/SFFILES.BBS").c_str(), &listing), 0);
  ASSERT_EQ(stat((board.dir.path() + "/FILES/FILE_LST.OLD").c_str(), &backup), 0);
  // Equal inode numbers mean one file with two names. A copy would have the same bytes and pass
  // the two comparisons above, but not this one.
  EXPECT_EQ(listing.st_ino, backup.st_ino) << "put back as a hard link, which needs no space";

  const std::string mended = crlf({"H1", "H2", "C", "A", "B"});
  // TempDir::write truncates and refills the existing file, so the inode stays and FILE_LST.OLD
  // now shows the mended bytes as well.
  board.dir.write("FILES/SFFILES.BBS", mended);
  r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), crlf({"H1", "H2", "A", "B", "C"}));
  // The backup must hold the unsorted, mended listing. Had the sorted one been written through the
  // shared inode, both names would show A, B, C.
  EXPECT_EQ(board.dir.read("FILES/FILE_LST.OLD"), mended);
}

}  // namespace
}  // namespace listomat::test

// The built program on boards in host directories, as an operator or a
// nightly job runs it: the command line, drive mappings, the log on standard
// output, stops on standard error and the exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <regex>

#include "board/exit_status.h"
#include "run/command_line.h"
#include "support/board.h"

namespace listomat::test {
namespace {

TEST(CommandLine, OptionsDrivesAndTail) {
  CommandLine cl = parse_command_line({"-d", "c=/srv/bbs", "--drive", "D:=/cd", "-q", "my", "board.cfg "});
  ASSERT_EQ(cl.drives.size(), 2u);
  EXPECT_EQ(cl.drives[0], (std::pair<char, std::string>{'C', "/srv/bbs"}));
  EXPECT_EQ(cl.drives[1], (std::pair<char, std::string>{'D', "/cd"}));
  EXPECT_TRUE(cl.quiet);
  EXPECT_EQ(cl.tail, "my board.cfg ");
  EXPECT_EQ(parse_command_line({"--", "-odd.cfg"}).tail, "-odd.cfg");
  EXPECT_EQ(parse_command_line({"a.cfg"}).threads, 0);
  EXPECT_EQ(parse_command_line({"--threads=1", "a.cfg"}).threads, 1);
  EXPECT_EQ(parse_command_line({"--threads", "32", "-n", "a.cfg"}).threads, 32);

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
      {"no threads", {"--threads=0", "a.cfg"}},
      {"more threads than a night takes", {"--threads=33", "a.cfg"}},
      {"threads not a number", {"--threads=4x", "a.cfg"}},
      {"threads without a number", {"--threads"}},
      {"threads of a report", {"--threads=4", "--report", "a.cfg"}},
  };
  for (const auto& c : bad) {
    EXPECT_THROW(parse_command_line(c.args), std::invalid_argument) << c.name;
  }
}

TEST(CommandLine, TheReportsOptions) {
  const CommandLine plain = parse_command_line({"--report", "--ignore", "IGNORE.LST", "a.cfg"});
  EXPECT_EQ(plain.report, ReportForm::Plain);
  EXPECT_EQ(plain.ignore_list, "IGNORE.LST");
  EXPECT_EQ(plain.tail, "a.cfg");
  EXPECT_EQ(parse_command_line({"--report=json", "a.cfg"}).report, ReportForm::Json);
  for (const char* off : {"--report=off", "--report="}) {
    const CommandLine cl = parse_command_line({off, "a.cfg"});
    EXPECT_TRUE(cl.report_off && !cl.report) << off;
  }
  // The unit's report after the night: the last --new-files is the one.
  EXPECT_EQ(parse_command_line({"--new-files=C:/BBS/NEW.TXT", "a.cfg"}).new_files, "C:/BBS/NEW.TXT");
  EXPECT_EQ(parse_command_line({"--report", "--new-files", "C:/A.TXT", "--new-files=", "a.cfg"})
                .new_files, "");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } bad[] = {
      {"a form of report unknown", {"--report=xml", "a.cfg"}},
      {"a check and a report", {"--check", "--report", "a.cfg"}},
      {"names to ignore without a report", {"--ignore=IGNORE.LST", "a.cfg"}},
      {"a new-files list of a check", {"-n", "--new-files=C:/A.TXT", "a.cfg"}},
      {"a new-files list without its path", {"--new-files"}},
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
  here.write("FILE", "");
  const std::string help_pointer = "Try 'listomat --help' for more information.\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
    std::string err;  // a bad command line: the whole of standard error
  } cases[] = {
      {"help", {"--help"}, 0, "Exit status:", ""},
      {"version", {"-V"}, 0, "There is NO WARRANTY", ""},
      {"bad option", {"--frobnicate"}, 2, "",
       "listomat: unknown option '--frobnicate'\n" + help_pointer},
      {"bad drive letter", {"-d", "%=/tmp", "x.cfg"}, 2, "",
       "listomat: bad drive letter '%' (use A to Z)\n" + help_pointer},
      {"drive that is a file", {"-d", "C=" + here.path() + "/FILE", "x.cfg"}, 2, "",
       "listomat: drive C: host path " + here.path() + "/FILE is not a directory\n" + help_pointer},
      {"log of no known detail", {"--log=brief", "x.cfg"}, 2, "",
       "listomat: --log takes full or summary, not 'brief'\n" + help_pointer},
      {"log without its detail", {"--log"}, 2, "",
       "listomat: --log needs full or summary\n" + help_pointer},
  };
  for (const auto& c : cases) {
    ProcessResult r = run_binary(c.args, here.path());
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The version in the GNU form, with the version the build gives and the
// licence and holder that LICENSE names.
TEST(Program, VersionNamesTheLicenceOfTheSourceTree) {
  std::ifstream licence(LISTOMAT_SOURCE_DIR "/LICENSE");
  std::string kind, copyright, line;
  std::getline(licence, kind);  // "MIT License"
  while (std::getline(licence, line) && copyright.empty()) {
    if (line.rfind("Copyright (c) ", 0) == 0) copyright = line.substr(14);
  }
  ASSERT_FALSE(copyright.empty());
  const ProcessResult r = run_binary({"--version"}, TempDir().path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string licence_name = kind.substr(0, kind.find(' '));
  EXPECT_TRUE(appear_in_order(r.out, {"listomat (LISTOMAT) " LISTOMAT_VERSION "\n",
                                      "Copyright (C) " + copyright + "\n",
                                      "License " + licence_name + ": ",
                                      "There is NO WARRANTY"}));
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
  board.write("Long Name Dir/x", "");
  ProcessResult r = run_binary({"-d", "C=" + board.path(), "x.cfg"}, board.path() + "/Long Name Dir");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "listomat: the current directory " + board.path() +
                       "/Long Name Dir holds 'Long Name Dir', which is not a DOS 8.3 name, below "
                       "drive C:\nTry 'listomat --help' for more information.\n");
  EXPECT_EQ(r.out, "") << "no night begins";

  // Outside every drive: the root of the lowest drive letter.
  TempDir elsewhere;
  board.write("BBS/LISTOMAT.CFG", ConfigItems{}.text());
  board.write("LISTOMAT.CFG", ConfigItems{}.text());
  board.write("BBS/HEADER.TXT", "");
  board.write("BBS/SFFAREA.DAT", "");
  const TempDir outside;
  r = run_binary({"-d", "D=" + elsewhere.path(), "-d", "C=" + board.path(), "listomat.cfg"},
                 outside.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Without a configuration there, the stop says where the run looked, and why.
  std::filesystem::remove(board.path() + "/LISTOMAT.CFG");
  r = run_binary({"-d", "D=" + elsewhere.path(), "-d", "C=" + board.path(), "listomat.cfg"},
                 outside.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_NE(r.err.find("The configuration file C:\\LISTOMAT.CFG is missing. The current "
                       "directory " + outside.path() + " lies outside every drive (C: = " +
                       board.path() + ", D: = " + elsewhere.path() +
                       "), so the run looks in C:\\, the root of drive C:.\n"),
            std::string::npos)
      << r.err;
}

TEST(Program, NightlyRunOnACrLfBoardLogsEveryStep) {
  ConfigItems config;
  config.skip_level = "20";
  config.header_lines = "1";
  HostBoard board(config);
  board.dir.write("files/util/sffiles.bbs",  // found whatever its case on the host
                  crlf({"Utilities", "ZIP.ZIP 1 z", "ARJ.EXE 2 a", "\x02more of arj"}));
  board.dir.write("files/Sysop/SFFILES.BBS", crlf({"Sysop", "B", "A"}));
  board.areas(area_record(5, "C:\\FILES\\UTIL\\") + area_record(20, "C:\\FILES\\SYSOP\\"));
  ProcessResult r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The log's first and last lines tell nights apart: the local date and
  // time, then the version and the base directory, or the ending.
  const std::regex first(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LISTOMAT 2\.0 begins in C:\\BBS\n)");
  const std::regex last(
      R"(\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LISTOMAT ends: normal end, exit status 0; )"
      R"(2 areas: 1 re-sorted, 0 copied, 1 skipped; 2 entries written, )"
      R"(0 upload lines taken in; \d+\.\d\d s\n$)");
  std::smatch head, tail;
  ASSERT_TRUE(std::regex_search(r.out, head, first)) << r.out;
  ASSERT_TRUE(std::regex_search(r.out, tail, last)) << r.out;
  const std::string between = r.out.substr(
      static_cast<std::size_t>(head.length(0)),
      static_cast<std::size_t>(tail.position(0) + 1 - head.length(0)));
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
  EXPECT_EQ(board.dir.read("files/util/sffiles.bbs"),
            crlf({"Utilities", "ARJ.EXE 2 a\x02more of arj", "ZIP.ZIP 1 z"}));
  EXPECT_TRUE(board.dir.exists("files/util/FILE_LST.OLD"));
  EXPECT_EQ(board.dir.read("files/Sysop/SFFILES.BBS"), crlf({"Sysop", "B", "A"}));
  EXPECT_TRUE(board.dir.exists("BBS/ALLFILES.TXT"));
}

// A listing whose lines end in LF alone is one line to the board: the night
// cannot sort it, and says so every night, in the full log and in the
// summary, naming the area and the listing; the listing stays the one line
// it is (written back with a CR LF after it, which the next night reads as
// part of the line).
TEST(Program, AListingOfLfLineEndsIsWarnedOfEveryNight) {
  HostBoard board;
  const std::string lf_only = "Header\nLine 2\nZIP.ZIP z\nARJ.ARJ a\n";
  board.dir.write("FILES/A/SFFILES.BBS", lf_only);
  board.dir.write("FILES/B/SFFILES.BBS", crlf({"H1", "H2", "B", "A"}));
  board.areas(area_record(0, "C:\\FILES\\A\\") + area_record(0, "C:\\FILES\\B\\"));
  const std::string warning =
      "\nFile Area: 1  C:\\FILES\\A\\SFFILES.BBS: 4 lines end in LF alone: the board and "
      "LISTOMAT end a line at CR LF only, so these lines run together and are never sorted "
      "(write it with CR LF; unix2dos converts it in place)\n";
  for (const char* log : {"--log=full", "--log=summary"}) {
    const ProcessResult r = board.run({log, "listomat.cfg"});
    ASSERT_EQ(r.status, 0) << log << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(warning), std::string::npos) << log << "\n" << r.out;
    EXPECT_EQ(board.dir.read("FILES/A/SFFILES.BBS").rfind(lf_only + "\r\n", 0), 0u) << log;
    EXPECT_EQ(board.dir.read("FILES/B/SFFILES.BBS"), crlf({"H1", "H2", "A", "B"})) << log;
  }
}

// The last line of a night counts the areas each way, the entries written
// and the upload lines taken in, one or many.
TEST(EndingLine, CountsTheAreasTheEntriesAndTheUploadLines) {
  const struct {
    RunOutcome outcome;
    int status;
    const char* line;
  } cases[] = {
      {{"normal end", 6, 3, 2, 1, 1834, 3}, 0,
       "LISTOMAT ends: normal end, exit status 0; 6 areas: 3 re-sorted, 2 copied, 1 skipped; "
       "1834 entries written, 3 upload lines taken in"},
      {{"too-many-files stop", 1, 1, 0, 0, 1, 1}, 6,
       "LISTOMAT ends: too-many-files stop, exit status 6; 1 area: 1 re-sorted, 0 copied, "
       "0 skipped; 1 entry written, 1 upload line taken in"},
      {{"failure report", 0, 0, 0, 0, 0, 0}, 255,
       "LISTOMAT ends: failure report, exit status 255; 0 areas: 0 re-sorted, 0 copied, "
       "0 skipped; 0 entries written, 0 upload lines taken in"},
  };
  for (const auto& c : cases) EXPECT_EQ(ending_line(c.outcome, c.status), c.line) << c.line;
}

// Every night that begins, whatever ends it, is in the log from its first
// line to its last, which says how it ended.
TEST(Program, EveryNightBeginsAndEndsInTheLog) {
  const std::string one_area = area_record(0, "C:\\FILES\\");
  const struct {
    const char* name;
    std::string records;
    bool backup_left;
    bool locked;  // another run holds the area file
    std::vector<std::string> args;
    const char* ending;
    const char* err;  // in standard error
  } cases[] = {
      {"an empty board", "", false, false, {"listomat.cfg"},
       "normal end, exit status 0; 0 areas: 0 re-sorted, 0 copied, 0 skipped; ", ""},
      {"a stop", one_area, true, false, {"listomat.cfg"},
       "backup-exists stop, exit status 3; 1 area: 0 re-sorted, 0 copied, 0 skipped; ",
       "FILE_LST.OLD EXIST!"},
      {"no configuration named", one_area, false, false, {},
       "no-configuration stop, exit status 2; 0 areas: ",
       "No configuration file is named; listomat --help tells how.\nMissing Configuration file!"},
      {"a missing configuration", one_area, false, false, {"missing.cfg"},
       "missing-configuration stop, exit status 66; 0 areas: ",
       "The configuration file C:\\BBS\\MISSING.CFG is missing.\nMissing Configuration file!"},
      {"a bad configuration", one_area, false, false, {"bad.cfg"},
       "failure report, exit status 255; 0 areas: ",
       "\nInput past end of file: configuration item 3 of C:\\BBS\\BAD.CFG\n"},
      {"another run holds the board", one_area, false, true, {"listomat.cfg"},
       "refused: another run holds the board, exit status 75; 1 area: 0 re-sorted, ",
       "Permission denied: lock C:\\BBS\\SFFAREA.DAT, which another run may hold"},
  };
  for (const auto& c : cases) {
    ConfigItems config;
    config.backup_policy = "NO";
    HostBoard board(config);
    board.areas(c.records);
    board.dir.write("BBS/BAD.CFG", crlf({"one", "two"}));
    board.dir.write("FILES/SFFILES.BBS", crlf({"H1", "H2", "B", "A"}));
    if (c.backup_left) board.dir.write("FILES/FILE_LST.OLD", crlf({"last night"}));
    const int held = c.locked ? ::open((board.dir.path() + "/BBS/SFFAREA.DAT").c_str(), O_RDONLY) : -1;
    if (c.locked) {
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << c.name;
    }
    const ProcessResult r = board.run(c.args);
    if (held >= 0) ::close(held);
    const std::regex first(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LISTOMAT 2\.0 begins in C:\\BBS\n)");
    EXPECT_TRUE(std::regex_search(r.out, first)) << c.name << "\n" << r.out;
    const std::size_t at = r.out.rfind(" LISTOMAT ends: ");
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.compare(at + 16, std::strlen(c.ending), c.ending), 0)
        << c.name << "\n" << r.out.substr(at);
    EXPECT_EQ(r.out.back(), '\n') << c.name;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    }
  }
}

// A drive whose host directory is not there (a CD-ROM not mounted) is a
// drive with nothing on it: the areas before the CD-ROM areas are sorted,
// and the CD-ROM area meets the CD-ROM-listing stop, as with no disc in the
// drive. The DOS current directory is found as ever.
TEST(Program, DriveWhoseDirectoryIsMissingHasNothingOnIt) {
  const struct {
    const char* name;
    std::string cdrom_directory;
    std::string drive;  // D:'s host directory, relative to the board
    bool disc_in;       // the CD-ROM's listing is there
    int status;
    const char* err;
  } cases[] = {
      {"listings in the drive's root", "D:\\", "CDROM", false, 7,
       "File not found: open D:\\SFFILES.2 for reading\n"
       "Error in Configuration file! Unable to read SFFILES.2\n"},
      {"listings in a directory below", "D:\\LISTS\\", "CDROM", false, 7,
       "Path not found: open D:\\LISTS\\SFFILES.2 for reading\n"},
      {"drive mapped inside the base directory", "D:\\", "BBS/CD", false, 7,
       "File not found: open D:\\SFFILES.2 for reading\n"},
      {"the disc in the drive", "D:\\LISTS\\", "CDROM", true, 0, ""},
  };
  for (const auto& c : cases) {
    ConfigItems config;
    config.first_cdrom = "2";
    config.last_cdrom = "2";
    config.cdrom_directory = c.cdrom_directory;
    HostBoard board(config);
    board.dir.write("FILES/A/SFFILES.BBS", crlf({"H1", "H2", "B", "A"}));
    board.dir.write("FILES/C/SFFILES.BBS", crlf({"H1", "H2", "D", "C"}));
    board.areas(area_record(0, "C:\\FILES\\A\\") + area_record(0, "C:\\CDROM\\") +
                area_record(0, "C:\\FILES\\C\\"));
    if (c.disc_in) board.dir.write(c.drive + "/LISTS/SFFILES.2", crlf({"on the disc"}));
    const ProcessResult r = board.run({"-d", "D=" + board.dir.path() + "/" + c.drive, "listomat.cfg"});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(" LISTOMAT 2.0 begins in C:\\BBS\n"), std::string::npos) << c.name;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    }
    EXPECT_EQ(board.dir.read("FILES/A/SFFILES.BBS"), crlf({"H1", "H2", "A", "B"}))
        << c.name << ": the area before the CD-ROM area is sorted";
    EXPECT_EQ(board.dir.read("FILES/C/SFFILES.BBS"),
              c.disc_in ? crlf({"H1", "H2", "C", "D"}) : crlf({"H1", "H2", "D", "C"}))
        << c.name << ": the area after it only with the disc in";
  }
}

TEST(Program, FailureReportNamesTheFileOnStandardError) {
  HostBoard board;
  board.dir.write("BBS/OTHER.CFG", crlf({"one"}));
  ProcessResult r = board.run({"other.cfg"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Input past end of file: configuration item 2 of C:\\BBS\\OTHER.CFG"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Press any key"), std::string::npos) << "no key wait when redirected";
}

TEST(Program, ListingThatFailsIsSortedOnceMendedByTheNextRun) {
  // A first run fails inside the area: the listing never left its name and
  // no backup is made; the operator mends the listing, and the next run
  // sorts it.
  HostBoard board;
  const std::string original = crlf({"H1", "H2", "C", "A"}) + "\x1a" + crlf({"B"});
  board.dir.write("FILES/SFFILES.BBS", original);
  board.areas(area_record(0, "C:\\FILES\\"));
  ProcessResult r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Data follows a Ctrl-Z: read C:\\FILES\\SFFILES.BBS"), std::string::npos)
      << r.err;
  EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), original);
  EXPECT_FALSE(board.dir.exists("FILES/FILE_LST.OLD"));

  const std::string mended = crlf({"H1", "H2", "C", "A", "B"});
  board.dir.write("FILES/SFFILES.BBS", mended);
  r = board.run({"listomat.cfg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), crlf({"H1", "H2", "A", "B", "C"}));
  EXPECT_EQ(board.dir.read("FILES/FILE_LST.OLD"), mended);
}

}  // namespace
}  // namespace listomat::test

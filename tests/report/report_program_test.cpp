// The built program's report on boards in host directories: names as the
// host spells them (case, 8.3 form, several host files of one DOS name,
// names the board cannot reach), a CD-ROM drive not mounted, and the
// report in plain and as JSON Lines leaving every file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"

namespace listomat::test {
namespace {

// The names are in upper case here but one.zip and Two.Zip on the host, so a match has to ignore
// case.
const std::string kListing = crlf({"Area A", "======", "ONE.ZIP   1  lower case on the host",
                                   "TWO.ZIP   2  mixed case on the host"});
const std::string kCdrom = crlf({"Disc", "====", "DISC.ZIP  3  on the disc"});

// Each case builds a fresh board, lets make alter it, and runs the program once per form on the
// same files; out and json are fragments looked for in order, not the whole output.
TEST(ReportProgram, NamesAsTheHostSpellsThemAndNothingChanged) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    bool cdrom_mounted;
    int status;
    std::vector<std::string> out;  // in order on standard output, plain
    std::vector<std::string> json;  // in order, JSON Lines
  } cases[] = {
      {"everything matches", [](const TempDir&) {}, true, 0,
       {"Report: 2 areas (1 re-sorted, 1 CD-ROM, 0 skipped): 3 entries, 3 files, 6 bytes; 0 new "
        "since the last night (not known in 1 area); nothing out of place.\n",
        "LISTOMAT report ends: exit status 0; 0 findings, 0 names listed in several areas; "},
       {R"({"kind":"area","area":2,"directory":"D:\\","findings":0,"entries":1,"files":1,"bytes":3})"}},
      {"spellings the board cannot reach or tell apart", [](const TempDir& d) {
         // Of area 1's 4 entries only ONE.ZIP and TWO.ZIP count as files, 1 + 2 bytes. The 4
         // findings are VERYLONG.ZIP missing, THREE.ZIP with two host files, and two host names
         // without an 8.3 form.
         d.write("FILES/A/SFFILES.BBS",
                 kListing + crlf({"THREE.ZIP 3  two host files", "verylongname.zip 4  cut to 8.3"}));
         // These are two files only where the host's file system tells case apart.
         d.write("FILES/A/THREE.ZIP", "3");
         d.write("FILES/A/three.zip", "3");
         // The entry is cut to VERYLONG.ZIP, which this longer host name does not match, so the
         // pair gives both a missing and an unreachable finding.
         d.write("FILES/A/verylongname.zip", "4");
         d.write("FILES/A/Caf\xc3\xa9 list.txt", "");
       }, true, 1,
       {"File Area 1: C:\\FILES\\A\n", "  listed but missing: VERYLONG.ZIP\n",
        "  several host files for THREE.ZIP: \"THREE.ZIP\" \"three.zip\" (the board cannot tell "
        "which it means)\n",
        "  not reachable by the board: \"Caf\\xC3\\xA9 list.txt\" (no 8.3 name)\n",
        "  not reachable by the board: \"verylongname.zip\" (no 8.3 name)\n",
        "  4 entries, 2 files, 3 bytes;", "; 4 findings in 1 area.\n"},
       {R"({"kind":"missing","area":1,"name":"VERYLONG.ZIP"})",
        R"({"kind":"several_host_names","area":1,"name":"THREE.ZIP","host_names":["THREE.ZIP","three.zip"]})",
        R"({"kind":"unreachable","area":1,"host_name":"Caf\u00e9 list.txt"})"}},
      {"the CD-ROM not mounted", [](const TempDir&) {}, false, 1,
       {"File Area 2: D:\\\n",
        "  the drive D: is not there (a CD-ROM not mounted?): the area is not reported\n"},
       {R"({"kind":"drive_missing","area":2,"drive":"D:"})"}},
  };
  for (const auto& c : cases) {
    TempDir board;
    ConfigItems config;
    // Makes area 2, the second record of SFFAREA.DAT, the CD-ROM area; its listing lies in CDLISTS
    // on C:, so it is there even when D: is not.
    config.first_cdrom = config.last_cdrom = "2";
    config.cdrom_directory = "C:\\CDLISTS\\";
    board.write("BBS/LISTOMAT.CFG", config.text());
    board.write("BBS/HEADER.TXT", "Header\r\n");
    board.write("BBS/SFFAREA.DAT", area_record(0, "C:\\FILES\\A\\") + area_record(0, "D:\\"));
    board.write("FILES/A/SFFILES.BBS", kListing);
    board.write("FILES/A/one.zip", "1");
    board.write("FILES/A/Two.Zip", "22");
    board.write("CDLISTS/SFFILES.2", kCdrom);
    board.write("CDROM/disc.zip", "333");
    c.make(board);
    // NOCDROM is never made, so D: is then mapped to a directory that does not exist.
    const std::string drive_d = board.path() + (c.cdrom_mounted ? "/CDROM" : "/NOCDROM");
    // Taken after make and before both runs, so a change by either form shows.
    const auto before = host_files(board.path());
    for (const std::string form : {"--report", "--report=json"}) {
      // The configuration file is named in lower case, though it was written as LISTOMAT.CFG in
      // the working directory.
      const ProcessResult r = run_binary(
          {form, "-d", "C=" + board.path(), "-d", "D=" + drive_d, "listomat.cfg"},
          board.path() + "/BBS");
      EXPECT_EQ(host_files(board.path()), before) << c.name << " " << form << ": the board changed";
      EXPECT_EQ(r.status, c.status) << c.name << " " << form << "\n" << r.out << r.err;
      EXPECT_EQ(r.err, "") << c.name << " " << form;
      if (form == "--report") {
        // The text has to start at position 19, after 19 characters that are not compared; if it
        // is missing, find gives npos and the check fails too.
        EXPECT_EQ(r.out.find(" LISTOMAT 2.0 reports on the board in C:\\BBS\n"), 19u) << r.out;
        EXPECT_TRUE(appear_in_order(r.out, c.out)) << c.name;
        continue;
      }
      EXPECT_TRUE(appear_in_order(r.out, c.json)) << c.name;
      for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
        EXPECT_EQ(r.out[at], '{') << c.name << ": a line that is no JSON object\n" << r.out;
      }
    }
  }
}

}  // namespace
}  // namespace listomat::test

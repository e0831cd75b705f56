// The master list over whole runs, in memory: title block and header file,
// re-sorted areas laid out, CD-ROM listings copied, and the stops of the
// master list and the CD-ROM copy.
#include <gtest/gtest.h>

#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

// A one-character string, so that the marker can be joined to literals with + wherever a test
// needs it inside a line.
const std::string M(1, kMarker);
// What stands before a continuation in the master list: the text after a marker goes on a line of
// its own, below its entry, behind 33 blanks.
const std::string kIndent(33, ' ');
const std::string kMaster = "C:\\BBS\\ALLFILES.TXT";
const std::string kTitle = crlf({std::string(19, ' ') + "LISTOMAT - file area listing sorter",
                                 std::string(13, ' ') + "LISTOMAT Version 2.0", ""});

// A board of three areas: 1 and 3 re-sorted, 2 on CD-ROM (listing on D:).
MemoryBoard three_area_board() {
  MemoryBoard b;
  // The range includes both its ends, so "2" to "2" makes area 2 alone a CD-ROM area.
  b.config.first_cdrom = "2";
  b.config.last_cdrom = "2";
  // Given in lower case, while the listing is put under D:\LISTS: the run has to find it whatever
  // the case.
  b.config.cdrom_directory = "d:\\lists\\";
  // One line at the top of each listing keeps its place; the entries below it are sorted.
  b.config.header_lines = "1";
  // B stands before A so that sorting shows, and A carries a continuation that must move with it.
  b.add_area(0, "C:\\ONE\\", crlf({"== Area one ==", "B.ZIP 2 bee", "A.ZIP 1 ay" + M + "more"}));
  b.add_area(0, "D:\\CD\\");
  b.add_area(0, "C:\\THREE\\", crlf({"== Area three ==", "C.ZIP 3 see"}));
  b.fs.add_directory("D:\\LISTS");
  // Named by area number, SFFILES.2 for area 2. The copy drops the empty line but keeps the line
  // of three blanks, and the bytes above 127 pass through unchanged.
  b.fs.put("D:\\LISTS\\SFFILES.2", crlf({"CD header", "", "   ", "X.ZIP \x81\xE9 cd"}));
  return b;
}

TEST(MasterFlow, ReSortedAreasAndACdromAreaInAreaOrder) {
  MemoryBoard b = three_area_board();
  RunResult r = b.run();
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(b.fs.get(kMaster),
            kTitle + crlf({"Master header", "== Area one ==", "A.ZIP 1 ay", kIndent + "more",
                           "B.ZIP 2 bee", "CD header", "   ", "X.ZIP \x81\xE9 cd",
                           "== Area three ==", "C.ZIP 3 see"}));
  EXPECT_TRUE(appear_in_order(r.log, {"Merging file record: 1 into C:\\BBS\\ALLFILES.TXT.\n",
                                     "File Area: 1  Merging DONE!\n",
                                     "Merging/Sorting CDROM Area: 2 \n",
                                     "Merging/Sorting CDROM Area: 2  DONE!\n",
                                     "Merging file record: 3 into C:\\BBS\\ALLFILES.TXT.\n",
                                     "File Area: 3  Merging DONE!\n"}));
}

// Header lines go to the master list as they stand, a marker in one
// included: only the entries below them are laid out.
TEST(MasterFlow, HeaderLinesAreCopiedUnchangedMarkersAndAll) {
  MemoryBoard b;
  b.config.header_lines = "2";
  const std::string header = "== Area " + M + "one ==";
  b.add_area(0, "C:\\ONE\\", crlf({header, M + "second header line", "A.ZIP 1 ay" + M + "more"}));
  ASSERT_EQ(b.run().status, 0);
  // With two header lines the third line is the first to be laid out, so its marker becomes a line
  // break and 33 blanks while the two markers above it stay as bytes.
  EXPECT_EQ(b.fs.get(kMaster), kTitle + b.header +
                                   crlf({header, M + "second header line", "A.ZIP 1 ay",
                                         kIndent + "more"}));
}

TEST(MasterFlow, CdromAreaFirstStartsTheMasterList) {
  MemoryBoard b;
  b.config.first_cdrom = "1";
  // Area 2 lies above 1.5 and is therefore re-sorted, giving Y.ZIP before Z.ZIP. Were the bound
  // rounded up to 2, the run would want an SFFILES.2 that is not there.
  b.config.last_cdrom = "1.5";
  b.config.cdrom_directory = "D:\\LISTS\\";
  b.config.header_lines = "0";
  b.header = "";
  b.add_area(0, "D:\\CD\\");
  b.add_area(0, "C:\\TWO\\", crlf({"Z.ZIP", "Y.ZIP"}));
  b.fs.add_directory("D:\\LISTS");
  b.fs.put("D:\\LISTS\\SFFILES.1", crlf({"cd one"}));
  // None of this text may be left in the result: a CD-ROM area that comes first must start the
  // list anew with the title, not append to it.
  b.fs.put(kMaster, "the master list of an earlier run\r\n");
  ASSERT_EQ(b.run().status, 0);
  EXPECT_EQ(b.fs.get(kMaster), kTitle + crlf({"cd one", "Y.ZIP", "Z.ZIP"}));
}

TEST(MasterFlow, CdromCopyOffInAnyCase) {
  for (const char* off : {"none", "None", "NONE"}) {
    MemoryBoard b = three_area_board();
    // The range still names area 2, but with the copy off its lines are left out of the master
    // list and the log does not mention it.
    b.config.cdrom_directory = off;
    RunResult r = b.run();
    ASSERT_EQ(r.status, 0) << off;
    EXPECT_EQ(r.log.find("CDROM"), std::string::npos) << off;
    EXPECT_EQ(b.fs.get(kMaster),
              kTitle + crlf({"Master header", "== Area one ==", "A.ZIP 1 ay", kIndent + "more",
                             "B.ZIP 2 bee", "== Area three ==", "C.ZIP 3 see"}))
        << off;
  }
}

TEST(MasterFlow, RunWithoutAnyWriterLeavesThePreviousMasterList) {
  MemoryBoard b;
  // An area whose level equals the skip level is skipped already: 5 against 5. It is the one area
  // here, so nothing starts a master list, and its entries stay in the order B, A.
  b.config.skip_level = "5";
  b.add_area(5, "C:\\SKIP\\", crlf({"H1", "H2", "B", "A"}));
  b.fs.put(kMaster, "old master\r\n");
  ASSERT_EQ(b.run().status, 0);
  EXPECT_EQ(b.fs.get(kMaster), "old master\r\n");
  EXPECT_EQ(b.listing("C:\\SKIP\\"), crlf({"H1", "H2", "B", "A"}));
}

TEST(MasterFlow, StopsOfTheMasterListAndTheCdromCopy) {
  const struct {
    const char* name;
    void (*change)(MemoryBoard&);
    int status;
    const char* line;
    // False means that the old text is not checked, as for the CD-ROM listing missing at area 2.
    bool previous_master_kept;
  } cases[] = {
      {"missing CD-ROM listing", [](MemoryBoard& b) { b.fs.remove("D:\\LISTS\\SFFILES.2"); }, 7,
       "Error in Configuration file! Unable to read SFFILES.2\n", false},
      {"missing master header file",
       [](MemoryBoard& b) {
         b.config.master_header = "C:\\BBS\\NOHEAD.TXT";
       },
       4, "Missing information file!\n", true},
      {"master list in a missing directory",
       [](MemoryBoard& b) { b.config.master_list = "C:\\NODIR\\ALL.TXT"; }, 4,
       "Missing information file!\n", true},
      {"master list is the header file",
       [](MemoryBoard& b) { b.config.master_list = b.config.master_header; }, 4,
       "Missing information file!\n", true},
  };
  for (const auto& c : cases) {
    MemoryBoard b = three_area_board();
    b.fs.put(kMaster, "old master\r\n");
    // Applied after the board and the old master list are in place, so that a case can remove a
    // file or point the configuration elsewhere.
    c.change(b);
    RunResult r = b.run();
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << c.name << "\n" << r.log;
    if (c.previous_master_kept) {
      EXPECT_EQ(b.fs.get(kMaster), "old master\r\n") << c.name;
    }
    // Area one was finished before any master-list step; its listing is whole.
    EXPECT_FALSE(b.fs.has("C:\\ONE\\LISTOMA3.TMP")) << c.name;
    EXPECT_TRUE(b.fs.has("C:\\ONE\\SFFILES.BBS")) << c.name;
  }
}

TEST(MasterFlow, MasterListThatCannotBeWrittenIsTheMergeFailedStop) {
  MemoryBoard b = three_area_board();
  // Puts the run's own files on the board before it is wrapped, so that the hook sees the
  // operations of the run alone.
  b.prepare();
  b.fs.put(kMaster, "old master\r\n");
  FaultyFileSystem faulty(b.fs);
  faulty.set_hook([](long, const std::string& what) {
    // The list is written under a temporary name beside the real one, which is why the old list
    // survives. The log line expected below names ALLFILES.TXT all the same.
    if (what == "write C:\\BBS\\.~ALLFILES.TXT.lmtmp") throw DosError(DosFailure::DiskNotReady);
  });
  RunResult r = b.run_through(faulty);
  EXPECT_EQ(r.status, 5);
  // Area three's text was written ahead of its turn, which then steps over
  // it: what areas one and two left in the channel's buffer goes out first.
  EXPECT_NE(r.log.find("Disk not ready: write C:\\BBS\\ALLFILES.TXT\n"
                       "Merging has failed!\n\nPlease contact the author for software support!\n"),
            std::string::npos)
      << r.log;
  // The areas were finished before: their listings stay re-sorted, and the
  // master list of the night before stays whole.
  EXPECT_EQ(b.listing("C:\\THREE\\"), crlf({"== Area three ==", "C.ZIP 3 see"}));
  EXPECT_EQ(b.fs.get(kMaster), "old master\r\n");
}

TEST(MasterFlow, MissingCdromListingAtTheStartKeepsThePreviousMasterList) {
  MemoryBoard b;
  b.config.first_cdrom = "1";
  b.config.last_cdrom = "1";
  b.config.cdrom_directory = "D:\\LISTS\\";
  b.add_area(0, "D:\\CD\\");
  // The directory is there and the listing is not, so the failure is about the file. The first
  // area has to find its listing before the old master list may be replaced.
  b.fs.add_directory("D:\\LISTS");
  b.fs.put(kMaster, "old master\r\n");
  RunResult r = b.run();
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(b.fs.get(kMaster), "old master\r\n");
  EXPECT_NE(r.log.find("File not found: open D:\\LISTS\\SFFILES.1 for reading"), std::string::npos)
      << r.log;
}

}  // namespace
}  // namespace listomat::test

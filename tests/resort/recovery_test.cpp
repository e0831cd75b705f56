// Recovery after an interrupted run: the in-progress record left by a run cut
// off inside an area makes the next run put that area's listing back first.
#include <gtest/gtest.h>

#include "io/faulty_file_system.h"
#include "support/board.h"

namespace listomat::test {
namespace {

const std::string kDir = "C:\\FILES\\";

TEST(Recovery, RecordOfAnInterruptedAreaIsActedOnBeforeTheWalk) {
  const std::string original = crlf({"H1", "H2", "C.ZIP", "A.ZIP", "B.ZIP"});
  const std::string sorted = crlf({"H1", "H2", "A.ZIP", "B.ZIP", "C.ZIP"});
  const struct {
    const char* name;
    bool listing_left;
    const char* line;
  } cases[] = {
      {"listing only in the backup",
       false, "Recovering File Area 1 from an interrupted run: Restored C:\\FILES\\SFFILES.BBS "
              "from C:\\FILES\\FILE_LST.OLD.\n"},
      {"listing whole under its name", true,
       "Recovering File Area 1 from an interrupted run: C:\\FILES\\SFFILES.BBS is whole.\n"},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.add_area(0, kDir, original);
    board.prepare();
    // What a run killed after the rename leaves behind.
    board.fs.put(kDir + "FILE_LST.OLD", original);
    if (!c.listing_left) board.fs.remove(kDir + "SFFILES.BBS");
    board.fs.put("C:\\BBS\\LISTOMAT.RUN", crlf({"1", kDir}));
    board.fs.put("C:\\BBS\\LISTOMA1.TMP", "partial chunk");
    board.fs.put(kDir + "LISTOMA3.TMP", "partial re-pass");
    RunResult r = board.run();
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << c.name << "\n" << r.log;
    EXPECT_LT(r.log.find("Recovering"), r.log.find("Renaming")) << c.name;
    EXPECT_EQ(board.listing(kDir), sorted) << c.name;
    EXPECT_EQ(board.backup(kDir), original) << c.name;
    for (const char* gone : {"C:\\BBS\\LISTOMAT.RUN", "C:\\BBS\\LISTOMA1.TMP",
                             "C:\\FILES\\LISTOMA3.TMP"}) {
      EXPECT_FALSE(board.fs.has(gone)) << c.name << ": " << gone;
    }
  }
}

TEST(Recovery, RecordIsOnDiskOnlyWhileTheAreaIsInProgress) {
  MemoryBoard board;
  board.add_area(0, kDir, crlf({"H1", "H2", "B", "A"}));
  board.prepare();
  FaultyFileSystem watching(board.fs);
  bool seen_at_rename = false;
  watching.set_hook([&](long, const std::string& what) {
    if (what.rfind("rename C:\\FILES\\SFFILES.BBS", 0) == 0) {
      seen_at_rename = board.fs.get("C:\\BBS\\LISTOMAT.RUN") == crlf({"1", kDir});
    }
  });
  ASSERT_EQ(board.run_through(watching).status, 0);
  EXPECT_TRUE(seen_at_rename) << "the record must be on disk before the rename";
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
}

}  // namespace
}  // namespace listomat::test

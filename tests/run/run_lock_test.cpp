// One run at a time: a run that finds the base directory or the area file
// locked by another ends at once and touches nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/board.h"

namespace listomat::test {
namespace {

TEST(RunLock, SecondRunOnALockedBoardTouchesNothing) {
  const struct {
    const char* name;
    const char* locked;
    const char* message;
  } cases[] = {
      {"same base directory", "C:\\BBS",
       "Permission denied: lock C:\\BBS, which another run may hold"},
      {"same area file", "C:\\BBS\\SFFAREA.DAT",
       "Permission denied: lock C:\\BBS\\SFFAREA.DAT, which another run may hold"},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    const std::string listing = crlf({"H1", "H2", "B", "A"});
    board.add_area(0, "C:\\FILES\\", listing);
    board.prepare();
    auto held = board.fs.lock(c.locked);
    RunResult r = board.run();
    EXPECT_EQ(r.status, 75) << c.name;
    EXPECT_NE(r.log.find(c.message), std::string::npos) << c.name << "\n" << r.log;
    EXPECT_EQ(board.listing("C:\\FILES\\"), listing) << c.name;
    EXPECT_FALSE(board.fs.has("C:\\FILES\\FILE_LST.OLD")) << c.name;
    EXPECT_FALSE(board.fs.has("C:\\BBS\\ALLFILES.TXT")) << c.name;
    held.reset();
    EXPECT_EQ(board.run().status, 0) << c.name << ": the lock goes with its holder";
  }
}

TEST(RunLock, HostLockHeldByAnotherProcessStopsTheProgram) {
  TempDir dir;
  dir.write("BBS/LISTOMAT.CFG", ConfigItems{}.text());
  dir.write("BBS/HEADER.TXT", "");
  dir.write("BBS/SFFAREA.DAT", area_record(0, "C:\\FILES\\"));
  const std::string listing = crlf({"H1", "H2", "B", "A"});
  dir.write("FILES/SFFILES.BBS", listing);
  // Another run, as far as the program can tell: a lock on the area file.
  int fd = ::open((dir.path() + "/BBS/SFFAREA.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ProcessResult r = run_binary({"-d", "C=" + dir.path(), "listomat.cfg"}, dir.path() + "/BBS");
  EXPECT_EQ(r.status, 75);
  EXPECT_NE(r.err.find("Permission denied: lock C:\\BBS\\SFFAREA.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("FILES/SFFILES.BBS"), listing);
  ::close(fd);
  r = run_binary({"-d", "C=" + dir.path(), "listomat.cfg"}, dir.path() + "/BBS");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace listomat::test

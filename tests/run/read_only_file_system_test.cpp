// The file system of a check: whatever is asked of it, only reading and
// locking reach the board; every change is refused and none is made.
#include "run/read_only_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "io/dos_error.h"
#include "support/memory_file_system.h"

namespace listomat {
namespace {

// The wrapper and the test share one board: requests go in through the wrapper, and their effect
// is read from the board itself.
TEST(ReadOnlyFileSystem, ReadsAndLocksPassAndEveryChangeIsRefused) {
  MemoryFileSystem board("C");
  board.add_directory("C:\\FILES");
  board.put("C:\\FILES\\SFFILES.BBS", "listing");
  board.put("C:\\FILES\\AREA.DAT", "records");
  ReadOnlyFileSystem check(board);
  // Taken once the fixture is complete. It holds paths only, so at the end it shows a file made,
  // renamed or removed, while the two get calls show changed bytes.
  const auto files = board.files();

  // Exactly the seven letters of either file, with no room for a terminating zero, so the strings
  // are built with an explicit length.
  char buf[7];
  EXPECT_EQ(check.open("C:\\FILES\\SFFILES.BBS", OpenMode::Read)->read(buf, sizeof buf), 7u);
  EXPECT_EQ(std::string(buf, 7), "listing");
  EXPECT_TRUE(check.stat("C:\\FILES\\AREA.DAT").exists);
  {
    // The check's lock is the board's: another run is kept out while it is held.
    const std::unique_ptr<Lock> held = check.lock("C:\\FILES");
    // Asked of the board directly, since that shows the lock went past the wrapper.
    EXPECT_THROW(board.lock("C:\\FILES"), DosError);
  }
  EXPECT_NE(board.lock("C:\\FILES"), nullptr) << "the lock goes with its holder";

  // Opening in this mode passes, so the refusals of writing, cutting and flushing below have to
  // come from the file handle, which the lambdas hold by reference.
  const std::unique_ptr<File> records = check.open("C:\\FILES\\AREA.DAT", OpenMode::Record);
  EXPECT_EQ(records->read_at(0, buf, 7), 7u);
  EXPECT_EQ(std::string(buf, 7), "records");
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"create", [&] { check.open("C:\\FILES\\NEW.TXT", OpenMode::Create); }},
      {"append", [&] { check.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append); }},
      {"rename", [&] { check.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\OLD", Replace::Yes); }},
      {"remove", [&] { check.remove("C:\\FILES\\SFFILES.BBS"); }},
      {"link", [&] { check.link("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\TWO"); }},
      {"flush a directory", [&] { check.sync_directory("C:\\FILES"); }},
      {"write a record", [&] { records->write_at(0, "X", 1); }},
      {"write", [&] { records->write("X", 1); }},
      {"cut", [&] { records->truncate(0); }},
      {"flush a file", [&] { records->sync(); }},
      {"flush a file's data", [&] { records->sync_data(); }},
      {"take an owner", [&] { records->take_attributes(FileInfo{}); }},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(c.change(), std::logic_error) << c.name;
  }
  EXPECT_EQ(board.files(), files);
  EXPECT_EQ(board.get("C:\\FILES\\SFFILES.BBS"), "listing");
  EXPECT_EQ(board.get("C:\\FILES\\AREA.DAT"), "records");
}

}  // namespace
}  // namespace listomat

/*
 * Exercises an in-memory file system through its own calls and the File handles it opens. The
 * fixture gives every test a fresh one with drives C and D, one directory and one file holding
 * "old listing", so the tests share no state. A test acts through open, rename, link or remove,
 * then looks at the stored bytes with get, has or files, sometimes while the handle is still open.
 * That timing matters: Write mode shows its text at close, Append mode at once. Expected errors go
 * through failure_of, which turns a thrown DosError into a value to compare.
 */
#include "io/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "io/dos_error.h"

namespace listomat {
namespace {

// Reads until read returns 0, so it starts at the handle's current position and leaves it at the
// end.
std::string read_all(File& f) {
  std::string out;
  // Smaller than the test text on purpose of the loop: the 11 bytes of "old listing" take a read
  // of 7, one of 4 and a last one of 0.
  char buf[7];
  while (std::size_t n = f.read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

void write(File& f, const std::string& text) { f.write(text.data(), text.size()); }

// Catches DosError alone; an exception of another type passes through to the test framework.
DosFailure failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.failure();
  }
  // The test has already failed here; the value returned next just satisfies the signature and
  // says nothing about the action.
  ADD_FAILURE() << "no failure";
  return DosFailure::Overflow;
}

class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystemTest() : fs("CD") {
    fs.add_directory("C:\\FILES");
    fs.put("C:\\FILES\\SFFILES.BBS", "old listing");
  }
  MemoryFileSystem fs;
};

TEST_F(MemoryFileSystemTest, WriteReplacesOnlyAtCloseAndAbandonKeepsTheOld) {
  auto f = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Write);
  write(*f, "new");
  // The handle is still open, so the new text must not be visible under the name yet.
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
  f->close();
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new");

  auto g = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Write);
  write(*g, "dropped");
  // Dropping the handle's text must leave what the previous close stored, "new", and not the
  // fixture's text.
  g->abandon();
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new");

  auto h = fs.open("C:\\FILES\\NEW.TXT", OpenMode::Write);
  // A new name does not come into being at open in Write mode, and abandon leaves no empty file
  // behind.
  EXPECT_FALSE(fs.exists("C:\\FILES\\NEW.TXT"));
  h->abandon();
  EXPECT_FALSE(fs.has("C:\\FILES\\NEW.TXT"));
}

TEST_F(MemoryFileSystemTest, AppendAndRecordWorkOnTheFileItself) {
  auto a = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*a, "+more");
  // Checked before close: appended bytes reach the stored file straight away.
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing+more");
  a->close();

  // Append creates a file that is not there, and it exists from the open on, before a byte is
  // written.
  auto created = fs.open("C:\\FILES\\MASTER.LST", OpenMode::Append);
  EXPECT_TRUE(fs.has("C:\\FILES\\MASTER.LST"));
  created->close();

  auto r = fs.open("C:\\FILES\\AREA.DAT", OpenMode::Record);
  EXPECT_EQ(r->size(), 0u);
  // Seeks past the end of an empty file; the write that follows has to fill bytes 0 to 3 with
  // zeros, giving 6 bytes.
  r->seek(4);
  write(*r, "AB");
  // The length is given because a string built from the bare literal would stop at its first zero
  // byte.
  EXPECT_EQ(fs.get("C:\\FILES\\AREA.DAT"), std::string("\0\0\0\0AB", 6));
  char buf[2];
  EXPECT_EQ(r->read_at(4, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "AB");
  // Offset 6 is exactly the end of the file, so the read yields 0 bytes and no error.
  EXPECT_EQ(r->read_at(6, buf, 2), 0u);
  r->truncate(1);
  r->close();
  EXPECT_EQ(fs.get("C:\\FILES\\AREA.DAT"), std::string(1, '\0'));
}

TEST_F(MemoryFileSystemTest, ReadOnlyFiles) {
  fs.set_read_only("C:\\FILES\\SFFILES.BBS");
  // Opening in Record mode succeeds on a read-only file; the refusal comes at the write. Write and
  // Append below are refused at open.
  auto r = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Record);
  EXPECT_EQ(read_all(*r), "old listing");
  EXPECT_EQ(failure_of([&] { write(*r, "x"); }), DosFailure::AccessError);
  for (OpenMode mode : {OpenMode::Write, OpenMode::Append}) {
    EXPECT_EQ(failure_of([&] { fs.open("C:\\FILES\\SFFILES.BBS", mode); }),
              DosFailure::AccessError);
  }
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
}

// The cases run in table order on one file system, so a failed action must change nothing: the
// later renames still need SFFILES.BBS under its old name.
TEST_F(MemoryFileSystemTest, Failures) {
  struct {
    const char* name;
    std::function<void()> action;
    DosFailure failure;
  } cases[] = {
      {"read missing", [&] { fs.open("C:\\FILES\\NONE", OpenMode::Read); },
       DosFailure::FileNotFound},
      {"read in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Read); },
       DosFailure::PathNotFound},
      {"write in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Write); },
       DosFailure::PathNotFound},
      {"append in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Append); },
       DosFailure::PathNotFound},
      {"record in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Record); },
       DosFailure::PathNotFound},
      {"exists in missing dir", [&] { fs.exists("C:\\NODIR\\X"); }, DosFailure::PathNotFound},
      {"remove missing", [&] { fs.remove("C:\\FILES\\NONE"); }, DosFailure::FileNotFound},
      {"remove in missing dir", [&] { fs.remove("C:\\NODIR\\X"); }, DosFailure::PathNotFound},
      {"rename missing", [&] { fs.rename("C:\\FILES\\NONE", "C:\\FILES\\B"); },
       DosFailure::FileNotFound},
      {"rename onto existing", [&] {
         // This file stays for the cases after it, none of which uses its name.
         fs.put("C:\\FILES\\FILE_LST.OLD", "");
         fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD");
       }, DosFailure::FileAlreadyExists},
      {"rename across drives", [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "D:\\SFFILES.BBS"); },
       DosFailure::RenameAcrossDisks},
      {"rename into missing dir", [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\NODIR\\X"); },
       DosFailure::PathNotFound},
      {"link missing", [&] { fs.link("C:\\FILES\\NONE", "C:\\FILES\\B"); },
       DosFailure::FileNotFound},
  };
  for (auto& c : cases) EXPECT_EQ(failure_of(c.action), c.failure) << c.name;
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
}

TEST_F(MemoryFileSystemTest, RenameRemoveAndLink) {
  fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD");
  EXPECT_FALSE(fs.exists("C:\\FILES\\SFFILES.BBS"));
  EXPECT_EQ(fs.get("C:\\FILES\\FILE_LST.OLD"), "old listing");

  fs.put("C:\\FILES\\SFFILES.BBS", "replaced");
  // The target already exists: link replaces its content, where rename fails with
  // FileAlreadyExists.
  fs.link("C:\\FILES\\FILE_LST.OLD", "C:\\FILES\\SFFILES.BBS");
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
  // The two names hold the bytes independently afterwards.
  auto a = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*a, "!");
  a->close();
  EXPECT_EQ(fs.get("C:\\FILES\\FILE_LST.OLD"), "old listing");

  fs.remove("C:\\FILES\\FILE_LST.OLD");
  // The set is compared whole, so a leftover name would fail too; the directory is not listed
  // among the files.
  EXPECT_EQ(fs.files(), (std::set<std::string>{"C:\\FILES\\SFFILES.BBS"}));
  EXPECT_TRUE(fs.exists("C:\\FILES"));
  EXPECT_TRUE(fs.exists("D:\\"));
}

}  // namespace
}  // namespace listomat

/*
 * Checks HostFileSystem, DriveMap, dos_cwd_for and the bounded memory of host names against real
 * directories in temporary host trees. A test usually arranges the host side directly through
 * std::filesystem, chmod or put_host, acts through DOS paths, then inspects the host again with
 * get_host and names_in, so the result is not judged only by the class that produced it. Expected
 * failures pass through failure_of or reason_of, which turn a thrown DosError into a value that
 * table rows can compare. A HostFileSystem remembers spellings it has met, so the order of calls
 * inside a test matters, and some loops build a new one for each row.
 */
#include "io/host_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/dos_error.h"

namespace listomat {
namespace {

namespace fsys = std::filesystem;

// A fresh host directory under `base`, removed again at the end of the test.
class TempDir {
 public:
  explicit TempDir(const char* base = "/tmp") {
    std::string pattern = std::string(base) + "/listomat-fs-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer and the final name is
    // in pattern afterwards. On failure the constructor throws, the destructor never runs and
    // nothing is removed.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The owner's rights come back first, as remove_all cannot empty a directory it may not write.
    // This covers the top directory only: a test that locks a subdirectory has to unlock it
    // itself. Errors are dropped because a destructor must not throw.
    fsys::permissions(path_, fsys::perms::owner_all, fsys::perm_options::add, ignored);
    fsys::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes missing parent directories as well. An existing file is emptied and rewritten in place, so
// it keeps its mode and its spelling on the host.
void put_host(const std::string& path, const std::string& bytes) {
  fsys::create_directories(fsys::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened also gives an empty string, so a comparison with "" does not prove
// that the file exists.
std::string get_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set, so the order in which the host lists entries does not matter. Names starting with a dot
// are included, so a temporary left behind makes a comparison fail.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fsys::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string read_all(File& f) {
  std::string out;
  // Deliberately tiny, so that even short files take several reads: the 11 bytes of "old listing"
  // need at least three, and a read of 0 bytes ends the loop. Reading starts at the file's current
  // position, not at its beginning.
  char buf[5];
  while (std::size_t n = f.read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

void write(File& f, const std::string& text) { f.write(text.data(), text.size()); }

// A DosError from opening, reading or closing passes through to the caller, which is how the tests
// wrap this in failure_of.
std::string read_dos(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::Read);
  std::string bytes = read_all(*f);
  f->close();
  return bytes;
}

// No value means that no DosError was thrown, which keeps "did not fail" apart from "failed
// differently" in a comparison. Other exceptions are not caught and fail the test.
std::optional<DosFailure> failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.failure();
  }
  return std::nullopt;
}

// Drive C: is <tmp>/c, drive D: is <tmp>/d, with C:\FILES holding a listing.
class HostFileSystemTest : public ::testing::Test {
 protected:
  HostFileSystemTest() {
    put_host(c("FILES/SFFILES.BBS"), "old listing");
    fsys::create_directories(tmp.path() + "/d");
    drives.add('C', tmp.path() + "/c");
    // The letter is given in lower case while the tests write D:, so the map has to treat both as
    // one drive.
    drives.add('d', tmp.path() + "/d");
    fs = std::make_unique<HostFileSystem>(drives);
  }
  std::string c(const std::string& rest) const { return tmp.path() + "/c/" + rest; }

  // Declared first so that it is destroyed last: members go in reverse order, and the directory
  // must outlive the file system working in it.
  TempDir tmp;
  DriveMap drives;
  std::unique_ptr<HostFileSystem> fs;
};

// Every host file holds its own path, so the bytes read tell which entry was chosen. Several
// spellings of a file are refused, but several spellings of a directory are settled: upper case
// wins, else the lowest in byte order. Between "fIles" and "Files" that is "Files", as F (0x46)
// sorts before f (0x66). Names too long for 8.3 are not found by their shortened form either.
TEST(HostLookup, FindsHostEntriesByDosRules) {
  struct {
    const char* name;
    std::vector<std::string> host_files;  // each holds its own host path
    std::string dos_path;
    std::string reached;  // host path whose bytes are read; empty: not found
    // Rows that leave this out expect FileNotFound; it is not looked at when reached is set.
    DosFailure failure = DosFailure::FileNotFound;
  } cases[] = {
      {"exact", {"FILES/SFFILES.BBS"}, "C:\\FILES\\SFFILES.BBS", "FILES/SFFILES.BBS"},
      {"lower case host names", {"files/sffiles.bbs"}, "C:\\FILES\\SFFILES.BBS",
       "files/sffiles.bbs"},
      {"mixed case", {"SfFiles.Bbs"}, "C:\\SFFILES.BBS", "SfFiles.Bbs"},
      // Two host names for one DOS name: the run could not tell which one the
      // board means, so it reads neither and writes through neither.
      {"several host names", {"Sffiles.bbs", "SFFILES.BBS", "sffiles.bbs"}, "C:\\SFFILES.BBS",
       "", DosFailure::SeveralHostNames},
      {"several host names, none upper case", {"sffiles.BBS", "sfFILES.bbs"},
       "C:\\SFFILES.BBS", "", DosFailure::SeveralHostNames},
      {"upper case directory wins", {"files/A", "FILES/A"}, "C:\\FILES\\A", "FILES/A"},
      {"else the first directory in byte order", {"fIles/A", "Files/B"}, "C:\\FILES\\B",
       "Files/B"},
      {"high bytes match only themselves", {"\x84X"}, "C:\\\x84X", "\x84X"},
      {"high bytes are not case folded", {"\x84X"}, "C:\\\x8eX", ""},
      {"long host name unreachable", {"LONGFILENAME.TXT"}, "C:\\LONGFILE.TXT", ""},
      {"long extension unreachable", {"SFFILES.BBSX"}, "C:\\SFFILES.BBS", ""},
      {"host name with a space unreachable", {"MY FILE"}, "C:\\MY", ""},
      {"long directory unreachable", {"LongDirectory/A"}, "C:\\LONGDIRE.CTO\\A", "",
       DosFailure::PathNotFound},
      {"temporaries unreachable by a DOS name", {".~SFFILES.BBS.lmtmp"}, "C:\\SFFILES.BBS", ""},
      {"file on the way is no directory", {"FILES"}, "C:\\FILES\\A", "", DosFailure::PathNotFound},
  };
  for (const auto& c : cases) {
    // Each row gets its own directory, map and file system, so neither files nor remembered
    // spellings carry over to the next one.
    TempDir tmp;
    for (const auto& f : c.host_files) put_host(tmp.path() + "/" + f, f);
    DriveMap drives;
    drives.add('C', tmp.path());
    HostFileSystem fs(drives);
    if (c.reached.empty()) {
      EXPECT_EQ(failure_of([&] { read_dos(fs, c.dos_path); }), c.failure) << c.name;
    } else {
      std::string bytes;
      EXPECT_EQ(failure_of([&] { bytes = read_dos(fs, c.dos_path); }), std::nullopt) << c.name;
      EXPECT_EQ(bytes, c.reached) << c.name;
    }
  }
}

// A new name is made in upper case even where the directory and its other entries are in lower
// case. An existing file is used under the spelling it has, so appending to MASTER.LST extends
// master.lst and makes no second file.
TEST_F(HostFileSystemTest, NewFilesTakeTheUpperCaseNameOrTheSpellingTheyHadBefore) {
  put_host(c("FILES/master.lst"), "A");
  put_host(c("areas/x"), "");
  put_host(c("areas/sffiles.bbs"), "listing");

  auto w = fs->open("C:\\FILES\\NEW.TXT", OpenMode::Create);
  w->close();
  // Append makes a file that is missing, whereas Read and Record fail with FileNotFound.
  auto in_lower = fs->open("C:\\AREAS\\NEW.TXT", OpenMode::Append);
  in_lower->close();
  auto a = fs->open("C:\\FILES\\MASTER.LST", OpenMode::Append);
  write(*a, "B");
  a->close();
  // A listing moved away comes back under the spelling it had.
  fs->rename("C:\\AREAS\\SFFILES.BBS", "C:\\AREAS\\FILE_LST.OLD", Replace::No);
  // No host entry is called sffiles.bbs at this point, so the spelling can only come from what fs
  // remembered before the rename. A link keeps its source, which is why FILE_LST.OLD is expected
  // beside it.
  fs->link("C:\\AREAS\\FILE_LST.OLD", "C:\\AREAS\\SFFILES.BBS");

  EXPECT_EQ(names_in(c("FILES")),
            (std::set<std::string>{"SFFILES.BBS", "NEW.TXT", "master.lst"}));
  EXPECT_EQ(names_in(c("areas")),
            (std::set<std::string>{"x", "NEW.TXT", "FILE_LST.OLD", "sffiles.bbs"}));
  EXPECT_EQ(get_host(c("FILES/master.lst")), "AB");
}

// A file opened again is opened at once under the spelling it was found
// under; when that spelling is gone, it is looked for again, so it is found
// under whatever spelling it now has, or not at all.
TEST_F(HostFileSystemTest, AFileOpenedAgainIsFoundWhereverItNowLies) {
  put_host(c("FILES/notes.txt"), "first");
  for (OpenMode mode : {OpenMode::Read, OpenMode::Record}) {
    auto first = fs->open("C:\\FILES\\NOTES.TXT", mode);
    EXPECT_EQ(read_all(*first), "first");
    first->close();
  }
  // Done behind the back of fs, whose remembered spelling notes.txt no longer exists. The new
  // content then proves that the file was found again and not served from an earlier opening.
  fsys::rename(c("FILES/notes.txt"), c("FILES/Notes.Txt"));
  put_host(c("FILES/Notes.Txt"), "moved");
  for (OpenMode mode : {OpenMode::Read, OpenMode::Record}) {
    auto again = fs->open("C:\\FILES\\NOTES.TXT", mode);
    EXPECT_EQ(read_all(*again), "moved");
    again->close();
  }
  fsys::remove(c("FILES/Notes.Txt"));
  for (OpenMode mode : {OpenMode::Read, OpenMode::Record}) {
    EXPECT_EQ(failure_of([&] { fs->open("C:\\FILES\\NOTES.TXT", mode); }),
              DosFailure::FileNotFound);
  }
  // Under the spelling it had, a directory is no file to open.
  fsys::create_directory(c("FILES/Notes.Txt"));
  EXPECT_EQ(failure_of([&] { fs->open("C:\\FILES\\NOTES.TXT", OpenMode::Read); }),
            DosFailure::AccessError);
}

// Create refuses any name already taken, whether by a regular file, a link to a file or a link to
// nothing. The links lead outside FILES, so a write that followed one would show up in
// outside/target or outside/none.
TEST_F(HostFileSystemTest, CreateNeverWritesThroughWhatLiesUnderTheName) {
  put_host(c("outside/target"), "precious");
  fsys::create_symlink(c("outside/target"), c("FILES/LISTOMA3.TMP"));
  fsys::create_symlink(c("outside/none"), c("FILES/DANGLING.TMP"));
  fsys::create_symlink(c("outside/target"), c("FILES/.~SFFILES.BBS.lmtmp"));
  for (const char* path : {"C:\\FILES\\LISTOMA3.TMP", "C:\\FILES\\DANGLING.TMP",
                           "C:\\FILES\\SFFILES.BBS", "C:\\FILES\\.~SFFILES.BBS.lmtmp"}) {
    EXPECT_EQ(failure_of([&] { fs->open(path, OpenMode::Create); }), DosFailure::FileAlreadyExists)
        << path;
  }
  EXPECT_EQ(get_host(c("outside/target")), "precious");
  // An ordinary creating open follows a dangling link and makes its target, so the absence of this
  // file shows that the link was not followed.
  EXPECT_FALSE(fsys::exists(c("outside/none")));
}

TEST_F(HostFileSystemTest, OnlyRegularFilesAreOpenedAndNoOpeningBlocks) {
  // A FIFO nobody writes to blocks a plain open for reading, so an implementation that opens
  // before checking would hang here instead of failing.
  ASSERT_EQ(::mkfifo(c("FILES/FIFO").c_str(), 0644), 0);
  // Reading /dev/zero never reaches an end, so it has to be refused at opening, even though it is
  // reached through a link.
  fsys::create_symlink("/dev/zero", c("FILES/ZERO"));
  fsys::create_symlink(c("FILES/SFFILES.BBS"), c("FILES/LINK.BBS"));
  for (const char* path : {"C:\\FILES\\FIFO", "C:\\FILES\\ZERO", "C:\\FILES"}) {
    for (OpenMode mode : {OpenMode::Read, OpenMode::Append, OpenMode::Record}) {
      EXPECT_EQ(failure_of([&] { fs->open(path, mode); }), DosFailure::AccessError) << path;
    }
    // stat does not throw for these; it reports them as not regular, which lets a caller find out
    // before opening.
    EXPECT_FALSE(fs->stat(path).regular) << path;
  }
  // A symbolic link to a regular file is followed.
  EXPECT_EQ(read_dos(*fs, "C:\\FILES\\LINK.BBS"), "old listing");
  EXPECT_TRUE(fs->stat("C:\\FILES\\LINK.BBS").regular);
}

TEST_F(HostFileSystemTest, StatTellsWhichHostFileANameReaches) {
  ::chmod(c("FILES/SFFILES.BBS").c_str(), 0640);
  const FileInfo listing = fs->stat("C:\\FILES\\SFFILES.BBS");
  EXPECT_TRUE(listing.exists);
  EXPECT_TRUE(listing.regular);
  // The length of "old listing": 3 letters, a space and 7 letters.
  EXPECT_EQ(listing.size, 11u);
  // Only the permission bits are reported, without the file type bits that st_mode also holds.
  EXPECT_EQ(listing.mode, 0640u);
  EXPECT_EQ(listing.owner, ::geteuid());
  struct stat st {};
  ASSERT_EQ(::stat(c("FILES/SFFILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(listing.id, (FileId{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)}));

  // One host file under two DOS names: drive D: mapped inside drive C:.
  DriveMap inside;
  inside.add('C', tmp.path() + "/c");
  inside.add('D', tmp.path() + "/c/FILES");
  HostFileSystem both(inside);
  EXPECT_TRUE(same_file(both.stat("C:\\FILES\\SFFILES.BBS"), both.stat("D:\\SFFILES.BBS")));
  // NEW.TXT exists under neither name, so there is no inode to compare; the two count as one file
  // because both paths lead to the same name in the same host directory.
  EXPECT_TRUE(same_file(both.stat("C:\\FILES\\NEW.TXT"), both.stat("D:\\NEW.TXT")));
  EXPECT_FALSE(same_file(both.stat("C:\\FILES\\NEW.TXT"), both.stat("D:\\SFFILES.BBS")));
  EXPECT_FALSE(fs->stat("C:\\FILES\\NONE").exists);

  // A missing file is placed by the real path of its directory, through a
  // link on the way and below it.
  fsys::create_directories(tmp.path() + "/d/SUB");
  fsys::create_directory_symlink(tmp.path() + "/d", c("LINKED"));
  EXPECT_TRUE(same_file(fs->stat("C:\\LINKED\\SUB\\NEW.TXT"), fs->stat("D:\\SUB\\NEW.TXT")));
  EXPECT_TRUE(same_file(fs->stat("C:\\LINKED\\NEW.TXT"), fs->stat("D:\\NEW.TXT")));
  EXPECT_FALSE(same_file(fs->stat("C:\\FILES\\NEW.TXT"), fs->stat("D:\\NEW.TXT")));

  // A directory is the host directory itself, whatever way it was found:
  // spelt as its DOS name, another spelling, a link to it.
  fsys::create_directories(c("FILES/lower"));
  const struct {
    const char* dos;
    std::string host;
  } directories[] = {
      {"C:\\FILES\\", c("FILES")},
      {"C:\\FILES\\LOWER\\", c("FILES/lower")},
      {"C:\\LINKED\\", tmp.path() + "/d"},
      {"C:\\LINKED\\SUB\\", tmp.path() + "/d/SUB"},
  };
  for (const auto& d : directories) {
    // With the shared fs, earlier lookups of FILES and LINKED could supply the answer, so each
    // directory is looked up from scratch.
    HostFileSystem fresh(this->drives);  // nothing remembered yet
    const FileInfo dir = fresh.stat(d.dos);
    struct stat host {};
    ASSERT_EQ(::stat(d.host.c_str(), &host), 0) << d.host;
    EXPECT_TRUE(dir.exists) << d.dos;
    EXPECT_FALSE(dir.regular) << d.dos;
    EXPECT_EQ(dir.id, (FileId{static_cast<std::uint64_t>(host.st_dev),
                              static_cast<std::uint64_t>(host.st_ino)}))
        << d.dos;
  }
}

// The mode is set explicitly on the source, so the expected 0600 does not depend on the umask in
// force when NEW.TXT is created.
TEST_F(HostFileSystemTest, AFileTakesTheAttributesOfAnother) {
  ::chmod(c("FILES/SFFILES.BBS").c_str(), 0600);
  const FileInfo like = fs->stat("C:\\FILES\\SFFILES.BBS");
  auto w = fs->open("C:\\FILES\\NEW.TXT", OpenMode::Create);
  w->take_attributes(like);
  w->close();
  struct stat st {};
  ASSERT_EQ(::stat(c("FILES/NEW.TXT").c_str(), &st), 0);
  // The mask drops the file type bits, which would otherwise make a regular file's mode differ
  // from 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(HostFileSystemTest, AppendAndRecordWorkInPlace) {
  auto a = fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*a, "+");
  // Read while a is still open: an appended byte has to reach the host at the write, not at the
  // close.
  EXPECT_EQ(get_host(c("FILES/SFFILES.BBS")), "old listing+");
  // Another opening appends meanwhile: this one's next write goes after it,
  // wherever it was told to write, as two nodes' uploads do.
  auto b = fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*b, "B");
  b->close();
  a->seek(0);
  write(*a, "A");
  a->sync();
  a->close();
  // The 12 bytes "old listing+" are followed by B from the second opening and then by A, although
  // a had been moved to 0.
  EXPECT_EQ(get_host(c("FILES/SFFILES.BBS")), "old listing+BA");
  // Resets the content to 12 known bytes for the Record half; the capital O tells it apart from
  // the text before.
  put_host(c("FILES/SFFILES.BBS"), "Old listing+");

  auto r = fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Record);
  char buf[4];
  // Offsets count from 0: "Old " fills 0 to 3, so 4 bytes from offset 4 are "list".
  ASSERT_EQ(r->read_at(4, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "list");
  EXPECT_EQ(read_all(*r), "Old listing+");  // read_at left the position at 0
  // Offset 20 lies past the end of the 12-byte file. Writing one byte there makes the size 21,
  // with a gap at 12 to 19; truncate(3) then leaves only "Old".
  r->seek(20);
  write(*r, "Z");
  EXPECT_EQ(r->size(), 21u);
  r->truncate(3);
  r->sync_data();
  r->close();
  EXPECT_EQ(get_host(c("FILES/SFFILES.BBS")), "Old");
}

// The refusal has to follow DOS names and not host names: file_lst.old would not stand in the way
// of a host rename to FILE_LST.OLD. A dangling link counts as existing too, although a check that
// follows links would call it missing.
TEST_F(HostFileSystemTest, RenameWithoutReplacingRefusesAnExistingTarget) {
  struct {
    const char* name;
    std::function<void()> make_target;
  } cases[] = {
      {"plain file", [&] { put_host(c("FILES/FILE_LST.OLD"), "backup"); }},
      {"other case", [&] { put_host(c("FILES/file_lst.old"), "backup"); }},
      // rename(2) between two names of one file succeeds without doing anything.
      {"hard link of the same file",
       [&] { fsys::create_hard_link(c("FILES/SFFILES.BBS"), c("FILES/FILE_LST.OLD")); }},
      {"dangling symbolic link", [&] { fsys::create_symlink("none", c("FILES/FILE_LST.OLD")); }},
  };
  for (const auto& k : cases) {
    put_host(c("FILES/SFFILES.BBS"), "old listing");
    k.make_target();
    // Taken after the target is made, so the comparison shows that the refused rename neither
    // removed the source nor left an extra entry.
    const auto before = names_in(c("FILES"));
    EXPECT_EQ(failure_of([&] {
                fs->rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD", Replace::No);
              }),
              DosFailure::FileAlreadyExists)
        << k.name;
    EXPECT_EQ(names_in(c("FILES")), before) << k.name;
    EXPECT_EQ(get_host(c("FILES/SFFILES.BBS")), "old listing") << k.name;
    // Clears whatever target this row made, under whichever spelling, so the next row starts with
    // the source alone. The loop runs over a copy of the names, so removing files does not disturb
    // it.
    for (const auto& n : before) {
      if (n != "SFFILES.BBS") fsys::remove(c("FILES/" + n));
    }
  }
}

TEST_F(HostFileSystemTest, RenameMovesOrReplaces) {
  // Also creates the directory files2, which the DOS paths below reach as FILES2.
  put_host(c("files2/x"), "");
  fs->rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES2\\FILE_LST.OLD", Replace::No);
  EXPECT_EQ(names_in(c("FILES")), std::set<std::string>{});
  EXPECT_EQ(get_host(c("files2/FILE_LST.OLD")), "old listing");
  fs->rename("C:\\FILES2\\X", "C:\\FILES2\\FILE_LST.OLD", Replace::Yes);
  EXPECT_EQ(get_host(c("files2/FILE_LST.OLD")), "");
  // Both drives lie in one temporary directory, where a host rename would normally succeed, so the
  // refusal comes from the drive letters. Replace::Yes does not lift it.
  EXPECT_EQ(failure_of([&] {
              fs->rename("C:\\FILES2\\FILE_LST.OLD", "D:\\FILE_LST.OLD", Replace::Yes);
            }),
            DosFailure::RenameAcrossDisks);
}

TEST_F(HostFileSystemTest, LinkGivesTheFileASecondNameButNeverReplacesOne) {
  fs->link("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD");
  EXPECT_EQ(get_host(c("FILES/FILE_LST.OLD")), "old listing");
  EXPECT_EQ(fsys::hard_link_count(c("FILES/SFFILES.BBS")), 2u);
  // In lower case on purpose: the host itself would accept LISTOMA3.TMP beside it, so the refusal
  // has to come from the match by DOS name.
  put_host(c("FILES/listoma3.tmp"), "stale");
  EXPECT_EQ(failure_of([&] { fs->link("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\LISTOMA3.TMP"); }),
            DosFailure::FileAlreadyExists);
  EXPECT_EQ(get_host(c("FILES/listoma3.tmp")), "stale");
  EXPECT_EQ(failure_of([&] { fs->link("C:\\FILES\\NONE", "C:\\FILES\\X"); }),
            DosFailure::FileNotFound);
  // Passes if nothing is thrown, for a subdirectory and for the root of a drive.
  fs->sync_directory("C:\\FILES");
  fs->sync_directory("C:\\");
}

// A missing last name is FileNotFound, while a missing directory on the way, or an unmapped drive,
// is PathNotFound. stat follows the same split in its own way: it reports a missing file through
// exists and throws only when the directory is missing.
TEST_F(HostFileSystemTest, FailuresReadAsDosFailures) {
  struct {
    const char* name;
    std::function<void()> action;
    DosFailure failure;
  } cases[] = {
      {"missing file", [&] { fs->open("C:\\FILES\\NONE.BBS", OpenMode::Read); },
       DosFailure::FileNotFound},
      {"record of a missing file", [&] { fs->open("C:\\FILES\\NONE.BBS", OpenMode::Record); },
       DosFailure::FileNotFound},
      {"missing directory", [&] { fs->open("C:\\NODIR\\SFFILES.BBS", OpenMode::Read); },
       DosFailure::PathNotFound},
      {"create in a missing directory", [&] { fs->open("C:\\NODIR\\X", OpenMode::Create); },
       DosFailure::PathNotFound},
      {"unmapped drive", [&] { fs->open("E:\\X", OpenMode::Read); }, DosFailure::PathNotFound},
      {"stat in a missing directory", [&] { fs->stat("C:\\NODIR\\X"); },
       DosFailure::PathNotFound},
      {"sync a missing directory", [&] { fs->sync_directory("C:\\NODIR"); },
       DosFailure::PathNotFound},
      {"remove missing", [&] { fs->remove("C:\\FILES\\NONE"); }, DosFailure::FileNotFound},
      {"remove a directory", [&] { fs->remove("C:\\FILES"); }, DosFailure::AccessError},
      {"rename missing", [&] { fs->rename("C:\\FILES\\NONE", "C:\\FILES\\X", Replace::No); },
       DosFailure::FileNotFound},
      {"rename into a missing directory",
       [&] { fs->rename("C:\\FILES\\SFFILES.BBS", "C:\\NODIR\\X", Replace::No); },
       DosFailure::PathNotFound},
  };
  // All rows share one file system and run in order. The checks after the loop show that the
  // refused remove and renames left the listing and its directory in place.
  for (const auto& k : cases) EXPECT_EQ(failure_of(k.action), k.failure) << k.name;
  EXPECT_TRUE(fs->exists("C:\\FILES\\SFFILES.BBS"));
  EXPECT_TRUE(fs->exists("C:\\FILES"));
  EXPECT_TRUE(fs->exists("D:\\"));
  EXPECT_FALSE(fs->exists("C:\\FILES\\NONE"));
}

// "no failure" is kept apart from an empty reason, which stands for a DosError that carries no
// host reason.
std::string reason_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.reason();
  }
  return "no failure";
}

// A failure the host gave says why and where on the host: the reason in
// words and the host path; a name that reaches no file says what it
// reaches; two host names of one DOS name are both named.
TEST_F(HostFileSystemTest, FailuresGiveTheHostsReasonAndPath) {
  fsys::create_directories(c("FILES/SUB"));
  // The lower-case file is made first, yet the expected message names SFFILES.BBS first, so the
  // order does not follow creation.
  put_host(c("TWO/sffiles.bbs"), "x");
  put_host(c("TWO/SFFILES.BBS"), "y");
  const struct {
    const char* name;
    std::function<void()> action;
    std::string reason;
  } cases[] = {
      {"a directory opened", [&] { fs->open("C:\\FILES\\SUB", OpenMode::Read); },
       "a directory, not a file: " + c("FILES/SUB")},
      {"a directory refused by what its name reaches",
       [&] { throw not_a_regular_file(fs->stat("C:\\FILES\\SUB")); },
       "a directory, not a file: " + c("FILES/SUB")},
      {"a file refused writing", [&] { throw may_not_write(fs->stat("C:\\FILES\\SFFILES.BBS")); },
       "permission denied: " + c("FILES/SFFILES.BBS")},
      {"a directory removed", [&] { fs->remove("C:\\FILES\\SUB"); },
       "is a directory: " + c("FILES/SUB")},
      {"two host names", [&] { fs->stat("C:\\TWO\\SFFILES.BBS"); },
       "SFFILES.BBS and sffiles.bbs in " + c("TWO")},
      {"a rename onto a directory that holds something",
       [&] {
         // The target has to hold something, since rename(2) may replace an empty directory. SUB
         // is still there to be renamed because the earlier attempt to remove it was refused.
         put_host(c("FILES/FULL/X"), "x");
         fs->rename("C:\\FILES\\SUB", "C:\\FILES\\FULL", Replace::Yes);
       },
       "directory not empty: " + c("FILES/SUB") + " to " + c("FILES/FULL")},
      {"a missing file: the board's own failure, no host reason",
       [&] { fs->open("C:\\FILES\\NONE.BBS", OpenMode::Read); }, ""},
  };
  for (const auto& k : cases) EXPECT_EQ(reason_of(k.action), k.reason) << k.name;
}

// A name met under a host spelling of its own keeps that spelling while it
// is away (a listing moved aside comes back under it), as long as the run
// still remembers it: what it remembers is bounded, so once many other names
// have been met since, the name is made anew under its DOS name.
TEST_F(HostFileSystemTest, WhatTheRunRemembersOfNamesIsBounded) {
  put_host(c("LOW/sffiles.bbs"), "x");
  EXPECT_EQ(fs->locate("C:\\LOW\\SFFILES.BBS").name, "sffiles.bbs");
  fsys::remove(c("LOW/sffiles.bbs"));
  // The file is gone by now, so this spelling comes from memory alone.
  EXPECT_EQ(fs->locate("C:\\LOW\\SFFILES.BBS").name, "sffiles.bbs");
  // None of these files exists; locating a name is enough for it to be remembered. As many new
  // names as the memory holds push out the one met before them.
  for (std::size_t i = 0; i < HostNames::Recent<std::string>::kMost; ++i) {
    (void)fs->locate("C:\\LOW\\N" + std::to_string(i) + ".TXT");
  }
  EXPECT_EQ(fs->locate("C:\\LOW\\SFFILES.BBS").name, "SFFILES.BBS");

  // After many more names than it keeps, it knows exactly the ones put
  // latest, each with its latest value: an old name's going loses no other,
  // and a name put again is as new.
  HostNames::Recent<std::string> recent;
  const std::size_t most = HostNames::Recent<std::string>::kMost;
  // A plain model kept beside recent. It forgets nothing, so it can tell afterwards which keys
  // ought to have been dropped.
  std::map<std::string, std::pair<std::size_t, std::string>> latest;  // key -> when put, value
  std::size_t now = 0;
  const auto put = [&](const std::string& key, const std::string& value) {
    recent.put(key, value);
    // The counter rises with every put, so no two keys share a time and the later sort has one
    // possible order.
    latest[key] = {++now, value};
  };
  for (std::size_t i = 0; i < 3 * most; ++i) {
    put(std::to_string(i), "v");
    put(std::to_string(i), "again " + std::to_string(i));  // an update takes no more room
    // Renews a key from half the capacity back, which is still held, so it must move to the newest
    // end instead of being dropped in its old turn. Were kMost 100, i = 105 would renew key 55.
    // The bound on i also keeps the unsigned subtraction from wrapping.
    if (i % 7 == 0 && i >= most) put(std::to_string(i - most / 2), "later");
  }
  std::vector<std::pair<std::size_t, std::string>> by_time;
  for (const auto& [key, put_at] : latest) by_time.emplace_back(put_at.first, key);
  // Sorting through reverse iterators puts the newest first, so k is the number of keys put more
  // recently than by_time[k]. Those with k below most must be held, the rest forgotten.
  std::sort(by_time.rbegin(), by_time.rend());
  for (std::size_t k = 0; k < by_time.size(); ++k) {
    const std::string& key = by_time[k].second;
    const std::string* found = recent.find(key);
    if (k >= most) {
      EXPECT_EQ(found, nullptr) << key;
      continue;
    }
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, latest[key].second) << key;
  }
}

TEST_F(HostFileSystemTest, ReadOnlyPlacesRefuseWritingButRecordsStillRead) {
  // Permission bits do not stop root, so the refusals expected below would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root is never refused access (no EACCES)";
  ::chmod(c("FILES/SFFILES.BBS").c_str(), 0444);
  EXPECT_FALSE(fs->stat("C:\\FILES\\SFFILES.BBS").writable);
  EXPECT_EQ(failure_of([&] { fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Append); }),
            DosFailure::AccessError);
  // Record opens a file that may only be read; the refusal is put off until the first write.
  auto r = fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Record);
  EXPECT_EQ(read_all(*r), "old listing");
  EXPECT_EQ(failure_of([&] { write(*r, "x"); }), DosFailure::AccessError);
  r->close();

  ::chmod(c("FILES/SFFILES.BBS").c_str(), 0);
  EXPECT_EQ(reason_of([&] { fs->open("C:\\FILES\\SFFILES.BBS", OpenMode::Read); }),
            "permission denied: " + c("FILES/SFFILES.BBS"));
  ::chmod(c("FILES/SFFILES.BBS").c_str(), 0444);

  ::chmod(c("FILES").c_str(), 0555);
  EXPECT_EQ(failure_of([&] { fs->open("C:\\FILES\\NEW.TXT", OpenMode::Create); }),
            DosFailure::AccessError);
  EXPECT_EQ(reason_of([&] { fs->open("C:\\FILES\\NEW.TXT", OpenMode::Create); }),
            "permission denied: " + c("FILES/NEW.TXT"));
  // Removing an entry needs write permission on its directory, not on the file, so it is the 0555
  // on FILES that refuses this.
  EXPECT_EQ(failure_of([&] { fs->remove("C:\\FILES\\SFFILES.BBS"); }), DosFailure::AccessError);
  ::chmod(c("FILES").c_str(), 0755);
}

// A path is kept in canonical form, so "/./dir/" loses its dot and its trailing slash. An existing
// file that is no directory, or a drive that is no letter, is refused, and the refused D: stays
// unmapped.
TEST(DriveMapTest, KeepsRealDirectoriesOnly) {
  TempDir tmp;
  put_host(tmp.path() + "/FILE", "");
  fsys::create_directories(tmp.path() + "/dir");
  DriveMap drives;
  drives.add('c', tmp.path() + "/./dir/");
  EXPECT_TRUE(drives.contains('C'));
  EXPECT_EQ(drives.host_of('C'), fsys::canonical(tmp.path() + "/dir").string());
  EXPECT_THROW(drives.add('D', tmp.path() + "/FILE"), std::invalid_argument);
  EXPECT_THROW(drives.add('1', tmp.path()), std::invalid_argument);
  EXPECT_FALSE(drives.contains('D'));
}

// A drive whose directory is not there (a CD-ROM not mounted) has nothing
// on it: its files are not found and a directory below it is a path not
// found, while other drives work on. It is kept where the directory would
// lie, so once the directory is there, its files are found.
TEST(DriveMapTest, DriveWhoseDirectoryIsMissingHasNothingOnIt) {
  TempDir tmp;
  // Made canonical because the kept paths are compared as text, and the temporary directory may
  // itself be reached through a link.
  const std::string root = fsys::canonical(tmp.path()).string();
  put_host(root + "/c/SFFILES.BBS", "on C:");
  put_host(root + "/FILE", "");
  fsys::create_directory_symlink(root + "/c", root + "/link");
  const struct {
    const char* name;
    std::string given;  // D:'s host directory
    std::string kept;
  } cases[] = {
      {"missing directory", root + "/cdrom", root + "/cdrom"},
      {"missing directory below a missing one", root + "/mnt/cdrom/", root + "/mnt/cdrom"},
      {"missing directory after dots", root + "/./c/../cdrom", root + "/cdrom"},
      {"missing directory through a link", root + "/link/cdrom", root + "/c/cdrom"},
      {"below a file", root + "/FILE/cdrom", root + "/FILE/cdrom"},
  };
  for (const auto& c : cases) {
    DriveMap drives;
    drives.add('C', root + "/c");
    drives.add('D', c.given);
    EXPECT_EQ(drives.host_of('D'), c.kept) << c.name;
    HostFileSystem fs(drives);
    // The missing root counts as an empty directory, so a file directly in it is FileNotFound;
    // only a directory below it gives PathNotFound.
    EXPECT_EQ(failure_of([&] { read_dos(fs, "D:\\SFFILES.1"); }), DosFailure::FileNotFound)
        << c.name;
    EXPECT_FALSE(fs.stat("D:\\SFFILES.1").exists) << c.name;
    EXPECT_EQ(failure_of([&] { read_dos(fs, "D:\\LISTS\\SFFILES.1"); }), DosFailure::PathNotFound)
        << c.name;
    EXPECT_EQ(read_dos(fs, "C:\\SFFILES.BBS"), "on C:") << c.name;
  }
  DriveMap drives;
  drives.add('D', root + "/later");
  HostFileSystem fs(drives);
  // The same fs is asked again after the directory appears, so this miss must not be remembered as
  // final.
  EXPECT_EQ(failure_of([&] { read_dos(fs, "D:\\LISTS\\SFFILES.1"); }), DosFailure::PathNotFound);
  put_host(root + "/later/lists/sffiles.1", "mounted");
  EXPECT_EQ(read_dos(fs, "D:\\LISTS\\SFFILES.1"), "mounted");
  EXPECT_EQ(read_dos(fs, "D:\\lists\\sffiles.1"), "mounted");
}

TEST(DosCwdFor, FindsTheDriveHoldingTheHostDirectory) {
  TempDir tmp;
  const std::string root = fsys::canonical(tmp.path()).string();
  for (const char* d : {"c/util", "c/Long Name", "c/sub/deeper/a", "elsewhere", "z"}) {
    fsys::create_directories(root + "/" + d);
  }
  DriveMap drives;
  // D: lies inside C: and is added first, so neither being added last nor having the lowest letter
  // can explain why it wins for c/sub/deeper/a. Its longer root leaves only "a", hence "\A" and
  // not "\SUB\DEEPER\A" on C:.
  drives.add('D', root + "/c/sub/deeper");
  drives.add('C', root + "/c");
  drives.add('Z', root + "/z");
  struct {
    const char* name;
    std::string host;
    char drive;
    std::string dir;  // empty: root with nothing recorded
  } cases[] = {
      {"drive root", root + "/c", 'C', "\\"},
      {"below a drive, upper-cased", root + "/c/util", 'C', "\\UTIL"},
      {"deepest mapping wins", root + "/c/sub/deeper/a", 'D', "\\A"},
      {"deeper mapping's own root", root + "/c/sub/deeper", 'D', "\\"},
      {"outside every drive: lowest letter", root + "/elsewhere", 'C', ""},
  };
  for (const auto& k : cases) {
    const DosCwd cwd = dos_cwd_for(drives, k.host);
    EXPECT_EQ(cwd.drive, k.drive) << k.name;
    // A drive without an entry in dirs compares as an empty string, which keeps the fallback to
    // the lowest letter apart from a directory recorded as "\".
    const auto found = cwd.dirs.find(k.drive);
    EXPECT_EQ(found == cwd.dirs.end() ? "" : found->second, k.dir) << k.name;
  }
  // "Long Name" cannot be written as a DOS name. The directory does lie on C:, so this is an error
  // and not a case for the lowest-letter fallback.
  EXPECT_THROW(dos_cwd_for(drives, root + "/c/Long Name"), std::invalid_argument);
  // A drive with nothing on it holds no current directory, and is the
  // lowest letter's root like any other.
  drives.add('B', root + "/c/util/cdrom");
  EXPECT_EQ(dos_cwd_for(drives, root + "/c/util").current_directory(), "C:\\UTIL");
  EXPECT_EQ(dos_cwd_for(drives, root + "/elsewhere").current_directory(), "B:\\");
}

}  // namespace
}  // namespace listomat

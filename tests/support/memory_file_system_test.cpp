/*
 * Checks the in-memory file system by making changes through the interface the program uses and
 * then looking at the outcome through the test helpers. The fixture gives a test a fresh small
 * tree, while the power cut cases build a file system of their own for each round. Refusals are
 * thrown as DosError and turned into values, so that tables of named actions can be compared with
 * the failures they must give. Names and bytes follow separate paths to the disk, so the last test
 * varies the two flushes independently before cutting the power and restoring it.
 */
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "io/dos_error.h"

namespace listomat {
namespace {

// Reads from the file's current position until a read gives 0 bytes. The buffer is deliberately
// smaller than the usual contents, so that position has to advance between calls: the 11 bytes of
// "old listing" come as 7, then 4, then 0.
std::string read_all(File& f) {
  std::string out;
  char buf[7];
  while (std::size_t n = f.read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

void write(File& f, const std::string& text) { f.write(text.data(), text.size()); }

// Gives the failure an action threw, for comparison. Exceptions other than DosError pass through
// to the test runner. An action that throws nothing is recorded as a test failure here, and the
// Overflow returned is a value no test in this file expects, so the caller's comparison fails as
// well and prints its case name.
DosFailure failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.failure();
  }
  ADD_FAILURE() << "no failure";
  return DosFailure::Overflow;
}

// Two drives, with D holding nothing but its root, so a move to D can fail for the change of drive
// alone and not for a missing directory. The listing is put there by a helper and so counts as
// already on disk.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystemTest() : fs("CD") {
    fs.add_directory("C:\\FILES");
    fs.put("C:\\FILES\\SFFILES.BBS", "old listing");
  }
  MemoryFileSystem fs;
};

TEST_F(MemoryFileSystemTest, CreateMakesANewFileOnlyWhereNoneIs) {
  auto f = fs.open("C:\\FILES\\NEW.TXT", OpenMode::Create);
  write(*f, "new");
  f->close();
  EXPECT_EQ(fs.get("C:\\FILES\\NEW.TXT"), "new");
  // The refusal must come before the existing file is touched, which the check of its old bytes
  // confirms.
  EXPECT_EQ(failure_of([&] { fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Create); }),
            DosFailure::FileAlreadyExists);
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
}

TEST_F(MemoryFileSystemTest, AppendAndRecordWorkOnTheFileItself) {
  auto a = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*a, "+more");
  // Read while the file is still open and unflushed: the run sees written bytes at once.
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing+more");
  a->close();

  auto created = fs.open("C:\\FILES\\MASTER.LST", OpenMode::Append);
  EXPECT_TRUE(fs.has("C:\\FILES\\MASTER.LST"));
  created->close();

  fs.put("C:\\FILES\\AREA.DAT", "");
  auto r = fs.open("C:\\FILES\\AREA.DAT", OpenMode::Record);
  EXPECT_EQ(r->size(), 0u);
  // Four bytes past the end of an empty file. The write of two bytes then makes the file six long,
  // the gap filled with zero bytes.
  r->seek(4);
  write(*r, "AB");
  // The length is given because a plain C string would end at the first zero byte.
  EXPECT_EQ(fs.get("C:\\FILES\\AREA.DAT"), std::string("\0\0\0\0AB", 6));
  char buf[2];
  EXPECT_EQ(r->read_at(4, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "AB");
  // Offset 6 is exactly the end, which gives 0 bytes and no failure.
  EXPECT_EQ(r->read_at(6, buf, 2), 0u);
  // Cuts away "AB" and three of the four filler bytes, leaving one zero byte.
  r->truncate(1);
  r->close();
  EXPECT_EQ(fs.get("C:\\FILES\\AREA.DAT"), std::string(1, '\0'));
}

TEST_F(MemoryFileSystemTest, ReadOnlyFiles) {
  fs.set_read_only("C:\\FILES\\SFFILES.BBS");
  EXPECT_FALSE(fs.stat("C:\\FILES\\SFFILES.BBS").writable);
  // Record mode opens a read-only file for reading and refuses only the write, whereas Append is
  // refused at the opening.
  auto r = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Record);
  EXPECT_EQ(read_all(*r), "old listing");
  EXPECT_EQ(failure_of([&] { write(*r, "x"); }), DosFailure::AccessError);
  EXPECT_EQ(failure_of([&] { fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append); }),
            DosFailure::AccessError);
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
}

// A directory without write permission: no name in it is made, changed or
// removed, while its files are still read and written in place.
TEST_F(MemoryFileSystemTest, ReadOnlyDirectories) {
  // This second directory stays writable, so the renames in and out of C:\FILES show that either
  // end being read-only is enough for a refusal.
  fs.add_directory("C:\\OTHER");
  fs.put("C:\\OTHER\\X.TXT", "x");
  fs.set_read_only("C:\\FILES");
  EXPECT_FALSE(fs.stat("C:\\FILES\\").writable);
  EXPECT_TRUE(fs.stat("C:\\OTHER\\").writable);
  const struct {
    const char* name;
    std::function<void()> action;
  } cases[] = {
      {"create", [&] { fs.open("C:\\FILES\\NEW.TXT", OpenMode::Create); }},
      {"append to a new file", [&] { fs.open("C:\\FILES\\NEW.TXT", OpenMode::Append); }},
      {"rename in it",
       [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD", Replace::No); }},
      {"rename out of it",
       [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\OTHER\\SFFILES.BBS", Replace::No); }},
      {"rename into it",
       [&] { fs.rename("C:\\OTHER\\X.TXT", "C:\\FILES\\X.TXT", Replace::No); }},
      {"remove", [&] { fs.remove("C:\\FILES\\SFFILES.BBS"); }},
      {"link into it", [&] { fs.link("C:\\OTHER\\X.TXT", "C:\\FILES\\X.TXT"); }},
  };
  // The cases share one file system and run in order, so each must leave the names as they were.
  // The listing of all files afterwards would show a name made or lost along the way.
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(c.action), DosFailure::AccessError) << c.name;
  }
  EXPECT_EQ(fs.files(), (std::set<std::string>{"C:\\FILES\\SFFILES.BBS", "C:\\OTHER\\X.TXT"}));
  auto r = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Record);
  // Writing starts at offset 0 and replaces three bytes only: "old listing" becomes "new listing"
  // with its tail kept. No name changes, so the directory's state does not matter.
  write(*r, "new");
  r->close();
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new listing");
  // Lifting the mark makes the same creation succeed that was refused above.
  fs.set_read_only("C:\\FILES", false);
  EXPECT_NO_THROW(fs.open("C:\\FILES\\NEW.TXT", OpenMode::Create));
}

TEST_F(MemoryFileSystemTest, Failures) {
  // Each action with the failure it must give. The actions run in order on one file system, so a
  // name used as missing, such as NONE or B, must not be made by an earlier one.
  struct {
    const char* name;
    std::function<void()> action;
    DosFailure failure;
  } cases[] = {
      {"read missing", [&] { fs.open("C:\\FILES\\NONE", OpenMode::Read); },
       DosFailure::FileNotFound},
      {"record missing", [&] { fs.open("C:\\FILES\\NONE", OpenMode::Record); },
       DosFailure::FileNotFound},
      {"read in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Read); },
       DosFailure::PathNotFound},
      {"create in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Create); },
       DosFailure::PathNotFound},
      {"append in missing dir", [&] { fs.open("C:\\NODIR\\X", OpenMode::Append); },
       DosFailure::PathNotFound},
      {"directory opened as a file", [&] { fs.open("C:\\FILES", OpenMode::Read); },
       DosFailure::AccessError},
      {"stat in missing dir", [&] { fs.stat("C:\\NODIR\\X"); }, DosFailure::PathNotFound},
      {"remove missing", [&] { fs.remove("C:\\FILES\\NONE"); }, DosFailure::FileNotFound},
      {"remove in missing dir", [&] { fs.remove("C:\\NODIR\\X"); }, DosFailure::PathNotFound},
      {"rename missing", [&] { fs.rename("C:\\FILES\\NONE", "C:\\FILES\\B", Replace::No); },
       DosFailure::FileNotFound},
      {"rename onto existing", [&] {
         // The target is made inside the action, just before it is needed. It stays for the later
         // cases, none of which uses that name.
         fs.put("C:\\FILES\\FILE_LST.OLD", "");
         fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD", Replace::No);
       }, DosFailure::FileAlreadyExists},
      {"rename across drives",
       [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "D:\\SFFILES.BBS", Replace::Yes); },
       DosFailure::RenameAcrossDisks},
      {"rename into missing dir",
       [&] { fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\NODIR\\X", Replace::Yes); },
       DosFailure::PathNotFound},
      {"link missing", [&] { fs.link("C:\\FILES\\NONE", "C:\\FILES\\B"); },
       DosFailure::FileNotFound},
      {"link onto existing", [&] {
         fs.put("C:\\FILES\\TAKEN", "");
         fs.link("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\TAKEN");
       }, DosFailure::FileAlreadyExists},
      {"sync a missing directory", [&] { fs.sync_directory("C:\\NODIR"); },
       DosFailure::PathNotFound},
  };
  for (auto& c : cases) EXPECT_EQ(failure_of(c.action), c.failure) << c.name;
  // The listing was the source of several refused renames and links; a refusal that had already
  // moved it would show here.
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "old listing");
}

TEST_F(MemoryFileSystemTest, RenameRemoveAndHardLinks) {
  // The number identifies the file and not its name, so it must be the same after the rename.
  const FileId listing = fs.stat("C:\\FILES\\SFFILES.BBS").id;
  fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD", Replace::No);
  EXPECT_FALSE(fs.exists("C:\\FILES\\SFFILES.BBS"));
  EXPECT_EQ(fs.stat("C:\\FILES\\FILE_LST.OLD").id, listing);

  fs.link("C:\\FILES\\FILE_LST.OLD", "C:\\FILES\\SFFILES.BBS");
  EXPECT_TRUE(same_file(fs.stat("C:\\FILES\\SFFILES.BBS"), fs.stat("C:\\FILES\\FILE_LST.OLD")));
  // Two names of one file: what is appended through one shows through both.
  auto a = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  write(*a, "!");
  a->close();
  EXPECT_EQ(fs.get("C:\\FILES\\FILE_LST.OLD"), "old listing!");

  fs.put("C:\\FILES\\NEW", "new");
  // Replacing takes only this name away from the old file, which lives on under FILE_LST.OLD until
  // that name is removed too.
  fs.rename("C:\\FILES\\NEW", "C:\\FILES\\SFFILES.BBS", Replace::Yes);
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new");
  fs.remove("C:\\FILES\\FILE_LST.OLD");
  EXPECT_EQ(fs.files(), (std::set<std::string>{"C:\\FILES\\SFFILES.BBS"}));
  EXPECT_TRUE(fs.exists("C:\\FILES"));
  EXPECT_TRUE(fs.exists("D:\\"));
}

// Two names swap in one step, each reaching the file the other did, open
// files and all; a file system that cannot swap says so and changes
// nothing; as a change of names of one directory, a power cut keeps it
// whole or not at all.
TEST_F(MemoryFileSystemTest, NamesSwapInOneStep) {
  fs.put("C:\\FILES\\NEW", "new listing");
  const FileId old_id = fs.stat("C:\\FILES\\SFFILES.BBS").id;
  // Opened before the swap, so it is bound to the file and not to the name.
  auto held = fs.open("C:\\FILES\\SFFILES.BBS", OpenMode::Append);
  ASSERT_TRUE(fs.exchange("C:\\FILES\\NEW", "C:\\FILES\\SFFILES.BBS", {}));
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new listing");
  // NEW now reaches the file that was the listing.
  EXPECT_EQ(fs.stat("C:\\FILES\\NEW").id, old_id);
  write(*held, "+");  // a node's descriptor from before writes into the file that came back
  EXPECT_EQ(fs.get("C:\\FILES\\NEW"), "old listing+");
  EXPECT_EQ(failure_of([&] { fs.exchange("C:\\FILES\\NONE", "C:\\FILES\\NEW", {}); }),
            DosFailure::FileNotFound);

  fs.refuse_exchange();
  // Being unable to swap is answered with false, not with an exception, so a caller can tell it
  // from a real failure such as a missing name.
  EXPECT_FALSE(fs.exchange("C:\\FILES\\NEW", "C:\\FILES\\SFFILES.BBS", {}));
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new listing") << "nothing changed";
  fs.refuse_links();
  EXPECT_EQ(failure_of([&] { fs.link("C:\\FILES\\NEW", "C:\\FILES\\TWO"); }),
            DosFailure::AccessError);

  // Keeps none or one of the unflushed changes. The swap must count as one: with 0 kept the bytes
  // read "ab", with 1 "ba". Were it recorded as two changes, keeping one would leave both names on
  // the same file, "aa" or "bb".
  for (long kept : {0L, 1L}) {
    MemoryFileSystem cut("C");
    cut.add_directory("C:\\F");
    cut.put("C:\\F\\A", "a");
    cut.put("C:\\F\\B", "b");
    ASSERT_TRUE(cut.exchange("C:\\F\\A", "C:\\F\\B", {}));
    MemoryFileSystem::Survival survival;
    // No count is set for C:\F by name, so this one applies to it.
    survival.others = kept;
    cut.restore_power(survival);
    EXPECT_EQ(cut.get("C:\\F\\A") + cut.get("C:\\F\\B"), kept ? "ba" : "ab") << kept;
  }
}

// Each drive is a device of its own, numbering its files and directories
// from 1, as two disks side by side do: equal numbers on two drives are two
// places, which only device and number together tell apart.
TEST_F(MemoryFileSystemTest, EachDriveIsADeviceOfItsOwn) {
  // The same steps in the same order as the fixture took on C, so that both drives hand out equal
  // numbers.
  fs.add_directory("D:\\FILES");
  fs.put("D:\\FILES\\SFFILES.BBS", "another listing");
  const FileInfo c = fs.stat("C:\\FILES\\");
  const FileInfo d = fs.stat("D:\\FILES\\");
  EXPECT_EQ(c.id.number, d.id.number);
  EXPECT_NE(c.id, d.id);
  const FileInfo one = fs.stat("C:\\FILES\\SFFILES.BBS");
  const FileInfo two = fs.stat("D:\\FILES\\SFFILES.BBS");
  EXPECT_EQ(one.id.number, two.id.number);
  // Comparing the numbers alone would take these two for one file.
  EXPECT_FALSE(same_file(one, two));
}

// What the board's host does that tests stand in for: a directory reached by
// another path, a file written over in place, the board copied elsewhere, a
// freed number handed out again; and a file's count of names.
TEST_F(MemoryFileSystemTest, WhatTheHostDoesToTheBoard) {
  const FileInfo listing = fs.stat("C:\\FILES\\SFFILES.BBS");
  EXPECT_EQ(listing.links, 1u);

  // The alias is not a directory of its own: a stat through it must give the number of the target.
  fs.add_alias("C:\\ALIAS", "C:\\FILES");
  const FileInfo through = fs.stat("C:\\ALIAS\\SFFILES.BBS");
  EXPECT_EQ(through.id, listing.id) << "the alias reaches the same file";
  EXPECT_EQ(fs.stat("C:\\ALIAS\\").id, fs.stat("C:\\FILES\\").id) << "and the same directory";
  EXPECT_TRUE(same_file(through, listing));

  fs.overwrite("C:\\FILES\\SFFILES.BBS", "new bytes");
  EXPECT_EQ(fs.get("C:\\ALIAS\\SFFILES.BBS"), "new bytes");
  EXPECT_EQ(fs.stat("C:\\FILES\\SFFILES.BBS").id, listing.id) << "written in place";

  fs.link("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\TWO");
  EXPECT_EQ(fs.stat("C:\\FILES\\SFFILES.BBS").links, 2u);

  const FileId directory = fs.stat("C:\\FILES\\").id;
  fs.renumber();
  // Compared with the number taken at the start, which overwriting and linking have left alone.
  EXPECT_NE(fs.stat("C:\\FILES\\SFFILES.BBS").id, listing.id) << "a copy's numbers are new";
  EXPECT_NE(fs.stat("C:\\FILES\\").id, directory);
  EXPECT_EQ(fs.get("C:\\FILES\\SFFILES.BBS"), "new bytes");
  EXPECT_EQ(fs.stat("C:\\FILES\\TWO").id, fs.stat("C:\\FILES\\SFFILES.BBS").id)
      << "two names of one file stay one file";

  fs.put("C:\\FILES\\UPLOAD", "an upload");
  // The listing gave this number up when everything was renumbered. A number remembered from
  // before now leads to an unrelated file, so equal numbers alone do not prove that a file is
  // still the same one.
  fs.give_number("C:\\FILES\\UPLOAD", listing.id);
  EXPECT_EQ(fs.stat("C:\\FILES\\UPLOAD").id, listing.id);
}

// What a power cut leaves: only what was flushed, and of the changes of names
// not flushed, as many as the cut keeps, the oldest first.
TEST(MemoryPowerCut, KeepsWhatWasFlushedAndChosenOfTheRest) {
  // One cut: what was flushed before it, what it keeps of the rest, and what must then be found.
  // An empty string means the name is there with no bytes, which differs from a null pointer.
  struct Case {
    const char* name;
    MemoryFileSystem::Survival survival;
    bool flush_file, flush_directory;
    // After the cut: the bytes under the names (nullptr: no such name).
    const char* listing;
    const char* backup;
  };
  MemoryFileSystem::Survival nothing, first_change, bytes_only;
  const MemoryFileSystem::Survival everything = MemoryFileSystem::Survival::everything();
  // The oldest change is the move of the listing to FILE_LST.OLD. Kept alone, it leaves the backup
  // and no listing at all.
  first_change.kept_name_changes["C:\\FILES"] = 1;
  // The new file's bytes survive here but no name leads to them, so the old listing is what is
  // found.
  bytes_only.file_bytes = true;
  const Case cases[] = {
      {"nothing flushed, nothing kept", nothing, false, false, "old", nullptr},
      {"file flushed, names not", nothing, true, false, "old", nullptr},
      {"names flushed, file not: an empty file under the name", nothing, false, true, "",
       "old"},
      {"both flushed", nothing, true, true, "new", "old"},
      {"nothing flushed, everything kept", everything, false, false, "new", "old"},
      {"the older change alone kept", first_change, true, false, nullptr, "old"},
      {"unflushed bytes kept, names lost", bytes_only, false, false, "old", nullptr},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs("C");
    fs.add_directory("C:\\FILES");
    // On disk at once, so it is the state a cut falls back to when nothing later was flushed.
    fs.put("C:\\FILES\\SFFILES.BBS", "old");
    // The way a listing is replaced: moved aside, the new one written under
    // a name of its own and moved over.
    fs.rename("C:\\FILES\\SFFILES.BBS", "C:\\FILES\\FILE_LST.OLD", Replace::No);
    auto f = fs.open("C:\\FILES\\NEW", OpenMode::Create);
    write(*f, "new");
    // Closing does not flush. Without this the new file has no bytes on disk, and flushing the
    // directory alone gives an empty listing.
    if (c.flush_file) f->sync();
    f->close();
    fs.rename("C:\\FILES\\NEW", "C:\\FILES\\SFFILES.BBS", Replace::No);
    // Covers all three changes made in the directory: the move aside, the creation of NEW and its
    // move over the listing.
    if (c.flush_directory) fs.sync_directory("C:\\FILES");

    fs.cut_power();
    // This name exists in the run's view, so the failure comes from the cut and not from a missing
    // file.
    EXPECT_EQ(failure_of([&] { fs.open("C:\\FILES\\FILE_LST.OLD", OpenMode::Read); }),
              DosFailure::DiskNotReady)
        << c.name;
    fs.restore_power(c.survival);
    // Asks for the name first, so that a missing file reads "(none)" and stays distinct from an
    // empty one.
    auto bytes = [&](const char* path) -> std::string {
      return fs.has(path) ? fs.get(path) : std::string("(none)");
    };
    EXPECT_EQ(bytes("C:\\FILES\\SFFILES.BBS"), c.listing ? c.listing : "(none)") << c.name;
    EXPECT_EQ(bytes("C:\\FILES\\FILE_LST.OLD"), c.backup ? c.backup : "(none)") << c.name;
    // Holds for the counts used here: with no change or only the first kept, NEW was never made,
    // and with all kept it was moved on. Keeping exactly two would leave it.
    EXPECT_FALSE(fs.has("C:\\FILES\\NEW")) << c.name;
    // Restoring settles the changes it drops as well as those it keeps, so nothing is left waiting
    // for a flush.
    EXPECT_TRUE(fs.unflushed_directories().empty()) << c.name;
  }
}

}  // namespace
}  // namespace listomat

// Channels over the in-memory file system: the line rules, at-end and
// Ctrl-Z, the append rule, records, and what may be open at once.
#include "io/channels.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat {
namespace {

// The failure an action ends with; nothing when it ends normally.
std::optional<DosFailure> failure_of(const std::function<void()>& action) {
  // Catches DosError and nothing else, so an exception of another type leaves the helper and fails
  // the calling test instead of passing for an expected refusal.
  try {
    action();
  } catch (const DosError& e) {
    return e.failure();
  }
  // An empty optional compares unequal to every DosFailure, so an EXPECT_EQ on a particular
  // failure also fails when the action was not refused at all.
  return std::nullopt;
}

// Gives each test its own drive C: with \BBS as the current directory, so a bare name such as
// "l.txt" opens C:\BBS\L.TXT. Channels takes both members, so a test declares its Fixture before
// its Channels.
struct Fixture {
  Fixture() {
    fs.add_directory("C:\\BBS");
    cwd.dirs['C'] = "\\BBS";
  }
  MemoryFileSystem fs{"C"};
  DosCwd cwd;
};

// Asks at_end before each read because read_line throws once the data is used up. The result
// therefore checks both calls: a wrong at_end shows as a DosError, a missing line or an extra one.
std::vector<std::string> read_all_lines(Channels& ch, int channel) {
  std::vector<std::string> lines;
  while (!ch.at_end(channel)) lines.push_back(ch.read_line(channel));
  return lines;
}

// Each byte string is read twice, once from a file and once from an in-memory copy, and both must
// give the same lines. In the case with NULs between the bytes, CR ends "ab"; the NUL after it
// parts it from the LF, so that LF is no longer half of a line end and opens the next line, "\nc".
TEST(ChannelLines, ReadingFollowsTheLineRules) {
  const struct {
    const char* name;
    // Cases with NUL bytes pass an explicit length, since a plain literal would stop at the first
    // NUL. Literals are split after \x1a where a hex digit follows, because the escape would
    // otherwise take in that digit.
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without a line end", "one\r\ntwo", {"one", "two"}},
      {"LF alone stays in the line", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF-only file is one long line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"CR right after LF belongs to the line", "a\n\r\nb\r\n", {"a\n\r\nb"}},
      {"CR alone ends a line", "a\rb", {"a", "b"}},
      {"NULs are dropped", std::string("a\0b\r\n", 5), {"ab"}},
      {"Ctrl-Z ends the data for good", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"NULs between every byte", std::string("a\0\0\0b\0\r\0\nc", 10), {"ab", "\nc"}},
      {"Ctrl-Z at a line start", "a\r\n\x1azzz", {"a"}},
      {"empty file", "", {}},
      {"empty lines count", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"bytes above 127 and markers kept", "\x81\x02\xff\r\n", {"\x81\x02\xff"}},
  };
  for (const auto& c : cases) {
    // A fresh disk and fresh channels for each case, so "new.txt" does not exist yet when the case
    // opens it for writing.
    Fixture f;
    f.fs.put("C:\\BBS\\L.TXT", c.bytes);
    Channels ch(f.fs, f.cwd);
    ch.open(4, "l.txt", ChannelMode::Read);
    EXPECT_EQ(read_all_lines(ch, 4), c.lines) << c.name;
    EXPECT_THROW(ch.read_line(4), DosError) << c.name << ": reading past the end";

    // What the file holds is every byte of it, those after a Ctrl-Z too.
    EXPECT_EQ(ch.content(4), content_of(c.bytes)) << c.name;

    // Bytes kept in memory read as the file does, and keep no name from
    // being opened.
    ch.open_copy(5, "new.txt", c.bytes);
    EXPECT_EQ(read_all_lines(ch, 5), c.lines) << c.name << ", from the copy";
    EXPECT_THROW(ch.read_line(5), DosError) << c.name << ": reading past the end of the copy";
    EXPECT_NO_THROW(ch.open(6, "new.txt", ChannelMode::Write)) << c.name;
  }
}

// The limit applies on reading: write_line accepts a line of kMaxLineLength + 1 characters, and
// reading it back fails. A line of exactly kMaxLineLength still comes back whole.
TEST(ChannelLines, LongLinesAreWrittenWholeAndNeverCutOnReading) {
  Fixture f;
  Channels ch(f.fs, f.cwd);
  ch.open(3, "LONG.TXT", ChannelMode::Write);
  ch.write_line(3, std::string(400, 'x'));
  ch.write_line(3, std::string(kMaxLineLength, 'y'));
  ch.write_line(3, std::string(kMaxLineLength + 1, 'z'));
  ch.close(3);
  ch.open(3, "LONG.TXT", ChannelMode::Read);
  EXPECT_EQ(ch.read_line(3), std::string(400, 'x'));
  EXPECT_EQ(ch.read_line(3).size(), kMaxLineLength);
  try {
    ch.read_line(3);
    FAIL() << "a line over the longest length must not be cut silently";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::LineTooLong);
    EXPECT_EQ(e.describe(), "Line longer than 32766 characters: read C:\\BBS\\LONG.TXT");
  }
}

// Where appending starts is decided by the last 128 bytes. With "x", Ctrl-Z and 200 times "y" the
// file has 202 bytes, so those bytes begin at offset 74; the Ctrl-Z at offset 1 is out of reach
// and the text goes to the very end. With two Ctrl-Z in reach the first one counts, which gives
// "oldnew".
TEST(ChannelAppend, WritingStartsAtACtrlZAmongTheLast128Bytes) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no Ctrl-Z: at the end", "old\r\n", "old\r\nnew\r\n"},
      {"Ctrl-Z at the end is overwritten", "old\r\n\x1a", "old\r\nnew\r\n"},
      {"bytes after the Ctrl-Z are cut", "old\r\n\x1agarbage that was here", "old\r\nnew\r\n"},
      {"first Ctrl-Z of the last 128 bytes", "old\x1a" "a\x1a" "b", "oldnew\r\n"},
      {"a Ctrl-Z further back stays",
       "x\x1a" + std::string(200, 'y'), "x\x1a" + std::string(200, 'y') + "new\r\n"},
      {"missing file is created", "", "new\r\n"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // An empty "before" means that no file is put there at all, so that case tests creation and
    // not appending to an empty file.
    if (!c.before.empty()) f.fs.put("C:\\BBS\\M.TXT", c.before);
    Channels ch(f.fs, f.cwd);
    ch.open(10, "m.txt", ChannelMode::Append);
    ch.write_line(10, "new");
    ch.close(10);
    EXPECT_EQ(f.fs.get("C:\\BBS\\M.TXT"), c.after) << c.name;
  }
}

TEST(ChannelFiles, RecordsWriteModeAndWhatMayBeOpenAtOnce) {
  Fixture f;
  f.fs.put("C:\\BBS\\R.DAT", std::string(300, 'r'));
  Channels ch(f.fs, f.cwd);
  // Records are 256 bytes here and are counted from 1.
  ch.open(2, "R.DAT", ChannelMode::Record, 256);
  EXPECT_EQ(ch.length(2), 300u);
  EXPECT_EQ(ch.read_records(2, 1, 1), std::string(256, 'r'));
  // Record 2 starts at byte 256 of 300, so 44 bytes are real and 212 NULs fill it up.
  EXPECT_EQ(ch.read_records(2, 2, 1), std::string(44, 'r') + std::string(212, '\0'));
  // Record 9 would start at byte 2048, past the end: the read gives a record of NULs and does not
  // fail.
  EXPECT_EQ(ch.read_records(2, 9, 1), std::string(256, '\0'));
  // Three records are 768 bytes: the 300 in the file and 468 NULs.
  EXPECT_EQ(ch.read_records(2, 1, 3), std::string(300, 'r') + std::string(468, '\0'));

  // A file written takes its name only when its channel is closed.
  f.fs.put("C:\\BBS\\OUT.TXT", "old\r\n");
  ch.open(3, "OUT.TXT", ChannelMode::Write);
  ch.write_line(3, "new");
  EXPECT_EQ(f.fs.get("C:\\BBS\\OUT.TXT"), "old\r\n");

  // These cases depend on channel 2 still holding R.DAT and channel 3 still writing OUT.TXT, so
  // neither may be closed before the loop.
  const struct {
    const char* name;
    std::function<void()> action;
  } refused[] = {
      {"channel in use", [&] { ch.open(3, "OTHER.TXT", ChannelMode::Read); }},
      {"file open for writing elsewhere", [&] { ch.open(4, "out.txt", ChannelMode::Read); }},
      {"rename of an open file", [&] { ch.rename("R.DAT", "X.TXT"); }},
      {"rename onto a file being written", [&] { ch.rename("R.DAT", "OUT.TXT", Replace::Yes); }},
      {"delete of an open file", [&] { ch.remove("R.DAT"); }},
  };
  for (const auto& c : refused) {
    try {
      c.action();
      ADD_FAILURE() << c.name << " was not refused";
    } catch (const DosError& e) {
      EXPECT_EQ(e.failure(), DosFailure::FileAlreadyOpen) << c.name;
    }
  }
  // A stop drops what was being written; the old file keeps its bytes.
  ch.shut_down();
  EXPECT_EQ(f.fs.get("C:\\BBS\\OUT.TXT"), "old\r\n");
  // Shutting down also closes channels that were not writing, such as the record channel.
  EXPECT_FALSE(ch.is_open(2));
}

// The check passes over a run of Ctrl-Z of whatever length and fails on the first other byte. The
// runs of 200000 make sure that it goes on past what one buffer holds.
TEST(ChannelLines, DataAfterTheCtrlZThatEndsAListingIsFound) {
  const struct {
    const char* name;
    std::string bytes;
    bool fails;
  } cases[] = {
      {"no Ctrl-Z", "a\r\nb\r\n", false},
      {"Ctrl-Z padding at the end", "a\r\nb\r\n\x1a\x1a\x1a", false},
      {"a line after the Ctrl-Z", "a\r\n\x1a" "b\r\n", true},
      {"one byte after the padding", "a\r\n\x1a\x1a\x1a" "b", true},
      {"padding across read buffers", "a\r\n" + std::string(200000, '\x1a'), false},
      {"data far after the Ctrl-Z", "a\r\n" + std::string(200000, '\x1a') + "x", true},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.fs.put("C:\\BBS\\L.TXT", c.bytes);
    Channels ch(f.fs, f.cwd);
    ch.open(4, "L.TXT", ChannelMode::Read);
    // The lines have to be read first: that brings the channel to the Ctrl-Z, from where the check
    // goes on.
    EXPECT_EQ(read_all_lines(ch, 4).front(), "a") << c.name;
    try {
      ch.check_nothing_after_ctrl_z(4);
      EXPECT_FALSE(c.fails) << c.name << ": the data after the Ctrl-Z was not found";
    } catch (const DosError& e) {
      EXPECT_TRUE(c.fails) << c.name;
      EXPECT_EQ(e.describe(), "Data follows a Ctrl-Z: read C:\\BBS\\L.TXT") << c.name;
    }
    if (!c.fails) {
      // Zero bytes from a raw read show that the check itself consumed the padding up to the real
      // end of the file.
      char rest = 0;
      EXPECT_EQ(ch.read_raw(4, &rest, 1), 0u) << c.name << ": the padding was not read to the end";
    }
  }
}

TEST(ChannelWrite, NewBytesTakeTheNameAtCloseThroughAFlushedHiddenFile) {
  Fixture f;
  f.fs.put("C:\\BBS\\OUT.TXT", "old\r\n");
  f.fs.set_read_only("C:\\BBS\\OUT.TXT", false);
  // This is a changed copy; the file on the disk keeps its own mode and owner. The values can
  // reach the new file only through keep_attributes_of.
  FileInfo private_mode = f.fs.stat("C:\\BBS\\OUT.TXT");
  private_mode.mode = 0600;
  private_mode.owner = 42;
  FaultyFileSystem counting(f.fs);
  std::vector<std::string> ops;
  // Records each operation in order except the stat lookups, which change nothing, so the exact
  // comparison below is about the changes alone.
  counting.set_hook([&](long, const std::string& what) {
    if (what.rfind("stat", 0) != 0) ops.push_back(what);
  });
  Channels ch(counting, f.cwd);
  ch.open(3, "OUT.TXT", ChannelMode::Write);
  // Called before the first write, yet the expected list sets the attributes after it and before
  // the rename. The new file thus already has its mode and owner when it appears under its real
  // name.
  ch.keep_attributes_of(3, private_mode);
  ch.write_line(3, "new");
  EXPECT_EQ(f.fs.get("C:\\BBS\\OUT.TXT"), "old\r\n");
  ch.close(3);
  EXPECT_EQ(f.fs.get("C:\\BBS\\OUT.TXT"), "new\r\n");
  EXPECT_EQ(f.fs.stat("C:\\BBS\\OUT.TXT").mode, 0600u);
  EXPECT_EQ(f.fs.stat("C:\\BBS\\OUT.TXT").owner, 42u);
  // The bytes are on disk before the name changes, and the name after.
  const std::vector<std::string> expected = {
      "open C:\\BBS\\.~OUT.TXT.lmtmp create",  "write C:\\BBS\\.~OUT.TXT.lmtmp",
      "attributes C:\\BBS\\.~OUT.TXT.lmtmp",   "sync C:\\BBS\\.~OUT.TXT.lmtmp",
      "close C:\\BBS\\.~OUT.TXT.lmtmp",
      "rename C:\\BBS\\.~OUT.TXT.lmtmp C:\\BBS\\OUT.TXT replace", "sync_dir C:\\BBS",
  };
  EXPECT_EQ(ops, expected);
  EXPECT_EQ(f.fs.files(), (std::set<std::string>{"C:\\BBS\\OUT.TXT"}));
}

// The name is free at open and taken before close, so the refusal has to come at the close. The
// failed close must still remove the hidden file and free the channel.
TEST(ChannelWrite, WithoutReplacingANameTakenMeanwhileIsLeftAlone) {
  Fixture f;
  Channels ch(f.fs, f.cwd);
  ch.open(3, "NEW.TXT", ChannelMode::Write);
  ch.write_line(3, "sorted");
  f.fs.put("C:\\BBS\\NEW.TXT", "an upload\r\n");
  try {
    ch.close(3, Replace::No);
    ADD_FAILURE() << "the new file replaced what appeared under its name";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::FileAlreadyExists);
  }
  EXPECT_EQ(f.fs.get("C:\\BBS\\NEW.TXT"), "an upload\r\n");
  EXPECT_EQ(f.fs.files(), (std::set<std::string>{"C:\\BBS\\NEW.TXT"}));
  EXPECT_FALSE(ch.is_open(3));
}

// The stale text is longer than the new line, so any part of it that survived would show after
// "chunk".
TEST(ChannelScratch, ReplacesWhateverLiesUnderTheName) {
  Fixture f;
  f.fs.put("C:\\BBS\\LISTOMA1.TMP", "stale chunk from a run cut short");
  Channels ch(f.fs, f.cwd);
  ch.open(5, "LISTOMA1.TMP", ChannelMode::Scratch);
  ch.write_line(5, "chunk");
  ch.close(5);
  EXPECT_EQ(f.fs.get("C:\\BBS\\LISTOMA1.TMP"), "chunk\r\n");
}

// A file under one of the run's hidden names that the run did not make (an
// operator's, another run's) is never written over nor removed: the run
// takes the next free name.
TEST(ChannelWrite, AHiddenNameTakenByAnotherFileIsNeverUsed) {
  // This is the very name that opening NEW.TXT for writing would use for its hidden file.
  Fixture f;
  const std::string theirs = "C:\\BBS\\.~NEW.TXT.lmtmp";
  f.fs.put(theirs, "an operator's file");
  Channels ch(f.fs, f.cwd);
  EXPECT_EQ(failure_of([&] { ch.open(3, "NEW.TXT", ChannelMode::Write); }),
            DosFailure::FileAlreadyExists);
  // Scratch mode replaces ordinary files, but not one under a hidden name.
  EXPECT_EQ(failure_of([&] { ch.open(5, theirs, ChannelMode::Scratch); }),
            DosFailure::FileAlreadyExists);
  const std::string free = ch.free_hidden_name("NEW.TXT", "lmtmp");
  EXPECT_EQ(free, "C:\\BBS\\.~NEW.TXT.lmtmp1");
  // The caller hands over the hidden name found above, so the write no longer collides with the
  // file already there.
  ch.open_write(3, "NEW.TXT", free);
  ch.write_line(3, "new");
  ch.close(3);
  EXPECT_EQ(f.fs.get("C:\\BBS\\NEW.TXT"), "new\r\n");
  EXPECT_EQ(f.fs.get(theirs), "an operator's file");
  EXPECT_EQ(f.fs.files(), (std::set<std::string>{"C:\\BBS\\NEW.TXT", theirs}));
  // Ten taken in a row: the run names the last one it tried.
  for (int k = 1; k <= 9; ++k) f.fs.put(theirs + std::to_string(k), "theirs too");
  // The plain name and those ending in 1 to 9 are now all taken, which makes ten, and the search
  // gives up.
  try {
    (void)ch.free_hidden_name("NEW.TXT", "lmtmp");
    ADD_FAILURE() << "a name was taken over";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::FileAlreadyExists);
    EXPECT_NE(e.describe().find(".~NEW.TXT.lmtmp9"), std::string::npos) << e.describe();
  }
}

TEST(ChannelFiles, OpenFilesAreKnownByTheHostFileNotByTheirNames) {
  Fixture f;
  f.fs.put("C:\\BBS\\ONE.TXT", "x\r\n");
  // The link gives one host file two names, so a comparison of names would miss that TWO.TXT is
  // already open.
  f.fs.link("C:\\BBS\\ONE.TXT", "C:\\BBS\\TWO.TXT");
  f.fs.add_directory("C:\\BBS\\DIR");
  Channels ch(f.fs, f.cwd);
  ch.open(10, "ONE.TXT", ChannelMode::Append);
  EXPECT_EQ(failure_of([&] { ch.open(9, "TWO.TXT", ChannelMode::Read); }),
            DosFailure::FileAlreadyOpen);
  EXPECT_EQ(failure_of([&] { ch.remove("TWO.TXT"); }), DosFailure::FileAlreadyOpen);
  ch.close(10);
  // Works once the append channel is closed, which shows that the refusals came from the open file
  // and not from the link.
  ch.open(9, "TWO.TXT", ChannelMode::Read);
  EXPECT_EQ(ch.read_line(9), "x");
  EXPECT_EQ(failure_of([&] { ch.open(1, "DIR", ChannelMode::Read); }), DosFailure::AccessError);
  // A channel that is not open has no file to name.
  EXPECT_EQ(failure_of([&] { (void)ch.path_of(7); }), DosFailure::BadFileName);
}

TEST(ChannelFiles, InterruptEndsTheNextFileOperation) {
  Fixture f;
  f.fs.put("C:\\BBS\\A.TXT", "a\r\n");
  Channels ch(f.fs, f.cwd);
  // The request is kept outside the Channels object and stays set until it is cleared.
  request_interrupt(SIGTERM);
  try {
    ch.open(1, "A.TXT", ChannelMode::Read);
    ADD_FAILURE() << "an interrupt must end the next file operation";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::Interrupted);
  }
  // Without this reset the next open would be interrupted as well. That open uses channel 1 again,
  // so the interrupted one must have left it free.
  request_interrupt(0);
  ch.open(1, "A.TXT", ChannelMode::Read);
  EXPECT_EQ(ch.read_line(1), "a");
}

}  // namespace
}  // namespace listomat

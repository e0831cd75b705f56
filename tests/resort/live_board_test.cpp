// A live board: callers on other nodes go on uploading while the nightly run
// sorts, and the board appends each upload's entry to the area's listing,
// through a descriptor it opens for the upload or one it has held since
// before the night; an operator's tool may edit a line in place. SFFILES.BBS
// never leaves its name, so no node finds it missing; whatever the board
// writes before the sorted listing takes the name comes back with the file
// it replaced and is taken in; what it writes after is in the listing that
// has the name. Every old entry and every uploaded line is in the listing
// exactly once, and the next night is a clean night on the listing as the
// board left it.
#include <gtest/gtest.h>

#include "board/listing_format.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);
const std::string kSmall = "C:\\FILES\\SMALL\\";
const std::string kBig = "C:\\FILES\\BIG\\";

std::string entry_line(const std::string& name, std::size_t length) {
  std::string line = name + " ";
  line.resize(length, '.');
  return line;
}

std::string big_listing() {
  std::vector<std::string> lines{"== Big =="};
  for (int i = 629; i >= 0; --i) {
    lines.push_back(entry_line("F" + std::to_string(10000 + i) + ".ZIP", 98));
    if (i % 25 == 0) lines.push_back(M + "continued");
  }
  return crlf(lines);
}

const std::string kSmallListing =
    crlf({"== Small ==", "ZIP.ZIP 1 z", "ARJ.EXE 2 a", M + "more", "CAB.ZIP 3 c"});

std::string listing_of(const std::string& dir) { return dir == kBig ? big_listing() : kSmallListing; }

// A small area and one large enough to spill into two chunks, after an area
// of its own, so that both are prepared ahead when the run prepares areas.
void make_board(MemoryBoard& b, const std::string& dir = "", const std::string& instead = "") {
  b.config.header_lines = "1";
  b.add_area(0, "C:\\FILES\\FIRST\\", kSmallListing);
  b.add_area(0, kSmall, dir == kSmall ? instead : kSmallListing);
  b.add_area(0, kBig, dir == kBig ? instead : big_listing());
  b.prepare();
}

// What a clean night makes of `dir` holding `listing`.
std::string clean_listing(const std::string& dir, const std::string& listing) {
  MemoryBoard b;
  make_board(b, dir, listing);
  EXPECT_EQ(b.run().status, 0);
  return b.listing(dir);
}

// The board's ways of writing to a listing.
enum class How {
  Upload,      // an upload appended through a descriptor opened for it
  HeldUpload,  // appended through a descriptor held since before the night
  HeldEdit,    // a line edited in place, to the same size, through it
};

const std::string kUpload = crlf({"UPLOAD.ZIP 1234 uploaded during the night", M + "its second line"});

// Writes to the listing of `dir` as `how` says; `held` is the descriptor
// held since before the night. Returns what the listing holds for the board
// afterwards, given what it held before (`before`).
std::string write_to(MemoryFileSystem& fs, const std::string& dir, How how, File* held,
                     const std::string& before) {
  switch (how) {
    case How::Upload: {
      auto f = fs.open(dir + "SFFILES.BBS", OpenMode::Append);
      f->write(kUpload.data(), kUpload.size());
      f->close();
      return before + kUpload;
    }
    case How::HeldUpload:
      held->write(kUpload.data(), kUpload.size());
      return before + kUpload;
    case How::HeldEdit: {
      // "ARJ.EXE 2 a" or the big listing's F10001: a download counter, say.
      const std::string from = dir == kBig ? "F10001.ZIP" : "ARJ.EXE 2";
      const std::string to = dir == kBig ? "F10001.ARJ" : "ARJ.EXE 9";
      const std::size_t at = before.find(from);
      held->write_at(at, to.data(), to.size());
      std::string after = before;
      after.replace(at, to.size(), to);
      return after;
    }
  }
  return before;
}

// Whatever the board writes, at whatever moment of an area's turn, is in the
// listing once the night is over, once; prepared ahead or in its turn.
TEST(LiveBoard, WhatTheBoardWritesDuringTheTurnIsKept) {
  const std::string naming_small =
      "exchange " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall + "SFFILES.BBS";
  const struct {
    const char* name;
    std::string dir;
    std::string at;  // the operation the board writes before (or after)
    FaultTiming when;
  } moments[] = {
      {"while the listing is read", kSmall, "read " + kSmall + "SFFILES.BBS", FaultTiming::Before},
      {"during the spill", kBig, "open C:\\BBS\\LISTOMA2.TMP create", FaultTiming::Before},
      {"during the merge", kBig, "remove C:\\BBS\\LISTOMA1.TMP", FaultTiming::Before},
      // Sorted ahead, it is written under a name of its own until its slot
      // is on disk.
      {"as the new listing is flushed", kBig, "sync " + kBig + ".~SFFILES.BBS.{new}",
       FaultTiming::Before},
      {"just before the naming", kSmall, naming_small, FaultTiming::Before},
      {"just after the naming", kSmall, naming_small, FaultTiming::After},
  };
  int takings = 0;  // nights that took in what came back
  for (bool ahead : {false, true}) {
    for (const auto& m : moments) {
      for (How how : {How::Upload, How::HeldUpload, How::HeldEdit}) {
        SCOPED_TRACE(std::string(m.name) + ", written " +
                     (how == How::Upload ? "by an upload"
                      : how == How::HeldUpload ? "through a held descriptor"
                                                : "in place through a held descriptor") +
                     (ahead ? ", prepared ahead" : ", in its turn"));
        MemoryBoard board;
        board.options = ahead ? RunOptions{} : sequential();
        make_board(board);
        std::unique_ptr<File> held = board.fs.open(m.dir + "SFFILES.BBS", OpenMode::Append);
        FaultyFileSystem watching(board.fs);
        std::string expected = listing_of(m.dir);
        std::string at = m.at;
        if (const std::size_t tag = at.find("{new}"); tag != std::string::npos) {
          at.replace(tag, 5, ahead ? "lmnew" : "lmtmp");
        }
        bool written = false;
        const auto write = [&](long, const std::string& what) {
          if (written || what != at) return;
          written = true;
          expected = write_to(board.fs, m.dir, how, held.get(), expected);
        };
        if (m.when == FaultTiming::Before) {
          watching.set_hook(write);
        } else {
          watching.set_after_hook(write);
        }
        const RunResult r = board.run_through(watching);
        ASSERT_TRUE(written) << "no operation " << at;
        ASSERT_EQ(r.status, 0) << r.log;
        // The night counts what it took in, as its log says, and the entries
        // it wrote: all but an upload that came after the naming.
        const bool taken = r.log.find("took in 2 lines uploaded during the run.") != std::string::npos;
        EXPECT_EQ(r.outcome.lines_taken_in, taken ? 2 : 0);
        takings += taken ? 1 : 0;
        EXPECT_TRUE(!taken || how != How::HeldEdit) << r.log;
        const bool after = m.when == FaultTiming::After && how == How::Upload;
        EXPECT_EQ(r.outcome.entries_written,
                  entries_in(board.listing("C:\\FILES\\FIRST\\"), 1) +
                      entries_in(board.listing(kSmall), 1) + entries_in(board.listing(kBig), 1) -
                      (after ? 1 : 0));
        EXPECT_EQ(read_entries(board.listing(m.dir), 1), read_entries(expected, 1))
            << entry_difference(read_entries(expected, 1), read_entries(board.listing(m.dir), 1));
        held.reset();
        // What the board wrote after the naming waits for the next night,
        // which is a clean night on the listing as the board left it.
        ASSERT_EQ(board.run().status, 0);
        EXPECT_EQ(board.listing(m.dir), clean_listing(m.dir, expected));
        for (const std::string& f : board.fs.files()) {
          EXPECT_EQ(f.find("\\.~"), std::string::npos) << "left behind: " << f;
        }
      }
    }
  }
  EXPECT_GT(takings, 4);
}

// What cannot be caught: a write through a descriptor held on the listing
// as it was, after the run has read it back for the last time. It lands in
// FILE_LST.OLD, which is the file it was written into.
TEST(LiveBoard, AWriteToTheOldListingAfterItsLastLookLandsInTheBackup) {
  MemoryBoard board;
  board.options = sequential();
  make_board(board);
  std::unique_ptr<File> held = board.fs.open(kSmall + "SFFILES.BBS", OpenMode::Append);
  FaultyFileSystem watching(board.fs);
  bool written = false;
  watching.set_hook([&](long, const std::string& what) {
    if (written || what != "rename " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall +
                                "FILE_LST.OLD replace") {
      return;
    }
    written = true;
    held->write(kUpload.data(), kUpload.size());
  });
  ASSERT_EQ(board.run_through(watching).status, 0);
  ASSERT_TRUE(written);
  EXPECT_EQ(board.listing(kSmall), clean_listing(kSmall, kSmallListing));
  EXPECT_EQ(board.backup(kSmall), kSmallListing + kUpload);
}

// A board that never stops writing: an upload before every naming. The area
// ends after a bounded number of rounds, what came last added at the
// listing's end, unsorted; a warning names the area, the night goes on to
// its end, and no upload is lost or doubled.
TEST(LiveBoard, ABoardThatNeverStopsWritingEndsAfterBoundedRounds) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "prepared ahead" : "in its turn");
    MemoryBoard board;
    board.options = ahead ? RunOptions{} : sequential();
    make_board(board);
    FaultyFileSystem watching(board.fs);
    int uploads = 0;
    std::string expected = kSmallListing;
    watching.set_hook([&](long, const std::string& what) {
      const std::string naming = "exchange " + kSmall + ".~SFFILES.BBS.lmtmp";
      const std::string listing = " " + kSmall + "SFFILES.BBS";
      if (what.compare(0, naming.size(), naming) != 0 ||
          what.compare(what.size() - listing.size(), listing.size(), listing) != 0) {
        return;
      }
      const std::string line = crlf({"U" + std::to_string(10 + uploads++) + ".ZIP an upload"});
      auto f = board.fs.open(kSmall + "SFFILES.BBS", OpenMode::Append);
      f->write(line.data(), line.size());
      expected += line;
    });
    const RunResult r = board.run_through(watching);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_GT(uploads, 2);
    EXPECT_NE(r.log.find("File Area: 2  listing kept changing during the run: "), std::string::npos)
        << r.log;
    EXPECT_EQ(read_entries(board.listing(kSmall), 1), read_entries(expected, 1))
        << entry_difference(read_entries(expected, 1), read_entries(board.listing(kSmall), 1));
    EXPECT_EQ(board.listing(kBig), clean_listing(kBig, big_listing())) << "the night went on";
    ASSERT_EQ(board.run().status, 0);
    EXPECT_EQ(board.listing(kSmall), clean_listing(kSmall, expected));
  }
}

// A node that makes the listing anew whenever it finds none never does: at
// every operation of a night, prepared ahead or not, each listing's name
// holds a whole listing, on disk as the run sees it.
TEST(LiveBoard, TheListingNeverLeavesItsName) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "prepared ahead" : "in its turn");
    MemoryBoard board;
    board.options = ahead ? RunOptions{} : sequential();
    make_board(board);
    FaultyFileSystem watching(board.fs);
    long missing = 0, short_ = 0, operations = 0;
    watching.set_hook([&](long, const std::string&) {
      ++operations;
      for (const std::string& dir : {kSmall, kBig}) {
        const std::string listing = dir + "SFFILES.BBS";
        const auto on_disk = board.fs.on_disk(listing);
        if (!board.fs.has(listing) || !on_disk) {
          ++missing;
          continue;
        }
        const ListingEntries want = read_entries(listing_of(dir), 1);
        if (!(read_entries(board.fs.get(listing), 1) == want) ||
            !(read_entries(*on_disk, 1) == want)) {
          ++short_;
        }
      }
    });
    ASSERT_EQ(board.run_through(watching).status, 0);
    EXPECT_GT(operations, 100);
    EXPECT_EQ(missing, 0) << "operations at which a listing's name was missing";
    EXPECT_EQ(short_, 0) << "operations at which a listing's name held less than it";
  }
}

// A stop in the middle of taking in what came back (a failure writing the
// listing sorted again) keeps the upload: the put-back adds what the
// listing lacks.
TEST(LiveBoard, APutBackKeepsWhatCameBack) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "prepared ahead" : "in its turn");
    MemoryBoard board;
    board.options = ahead ? RunOptions{} : sequential();
    make_board(board);
    FaultyFileSystem faulty(board.fs);
    bool uploaded = false;
    faulty.set_hook([&](long, const std::string& what) {
      if (!uploaded && what == "exchange " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall + "SFFILES.BBS") {
        uploaded = true;
        write_to(board.fs, kSmall, How::Upload, nullptr, "");
      }
      if (uploaded && what == "open " + kSmall + ".~SFFILES.BBS.lmtmp1 create") {
        throw DosError(DosFailure::DiskFull);
      }
    });
    const RunResult r = board.run_through(faulty);
    EXPECT_EQ(r.status, 255) << r.log;
    EXPECT_NE(r.log.find(kSmall + "SFFILES.BBS is whole; 1 entry written during the run taken in."),
              std::string::npos)
        << r.log;
    EXPECT_EQ(read_entries(board.listing(kSmall), 1), read_entries(kSmallListing + kUpload, 1));
    EXPECT_EQ(board.backup(kSmall), kSmallListing + kUpload);
    EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));
    ASSERT_EQ(board.run().status, 0);
    EXPECT_EQ(board.listing(kSmall), clean_listing(kSmall, kSmallListing + kUpload));
  }
}

}  // namespace
}  // namespace listomat::test

// A live board: callers on other nodes go on uploading while the nightly run
// sorts, and the board appends each upload's entry to the area's listing,
// making a new SFFILES.BBS when the old one has moved aside, or writing
// through a descriptor it opened before the move. Whenever an upload comes,
// its line must end up in the area's listing, with every old entry, and the
// next night must be as a clean night on the listing plus the uploads.
#include <gtest/gtest.h>

#include <csignal>

#include "io/interrupt.h"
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

const std::string kSmallListing = crlf({"== Small ==", "ZIP.ZIP 1 z", "ARJ.EXE 2 a", M + "more"});

// A board of a small area and one large enough to spill into two chunks,
// after an area of its own,
// with `uploads` appended to the listing of `dir` before the night (the
// board a clean night is compared with).
void make_board(MemoryBoard& b, const std::string& dir = "", const std::string& uploads = "") {
  b.config.header_lines = "1";
  // First, so the two areas below come after the one in its turn and are
  // prepared ahead when the run prepares areas ahead.
  b.add_area(0, "C:\\FILES\\FIRST\\", kSmallListing);
  b.add_area(0, kSmall, kSmallListing + (dir == kSmall ? uploads : ""));
  b.add_area(0, kBig, big_listing() + (dir == kBig ? uploads : ""));
  b.prepare();
}

// What a clean night makes of the board with the uploads already in: the
// listing of `dir`, or the master list.
std::string clean_listing(const std::string& dir, const std::string& uploads,
                          bool master = false) {
  MemoryBoard b;
  make_board(b, dir, uploads);
  EXPECT_EQ(b.run().status, 0);
  return master ? b.fs.get("C:\\BBS\\ALLFILES.TXT") : b.listing(dir);
}

// The board's way of adding an upload: appended to the listing, which is
// made when it is not there.
void upload(MemoryFileSystem& fs, const std::string& dir, const std::string& lines) {
  auto f = fs.open(dir + "SFFILES.BBS", OpenMode::Append);
  f->write(lines.data(), lines.size());
  f->close();
}

TEST(LiveBoard, AnUploadDuringTheSortIsNeverLost) {
  const std::string one = crlf({"UPLOAD.ZIP 1234 uploaded during the night"});
  const std::string two = crlf({"AAA.ZIP 1 first upload", M + "its second line", "ZZZ.ZIP 2 last"});
  enum How { NewListing, HeldOpen };
  // When the upload comes in one way of working: before (or after) an
  // operation, once another has come; and how many lines the area then takes
  // in while it is sorted. Prepared ahead, the listing is read where it
  // lies, before it moves: what comes then is in it when the area's turn
  // moves it, and nothing needs taking in; the turn finds the file it moved
  // holds more than was read, and sorts it again as one area after another
  // would.
  struct Moment {
    std::string at;
    FaultTiming when;
    long taken;
    std::string armed_by = "";
  };
  const std::string move = "rename " + kBig + "SFFILES.BBS " + kBig + "FILE_LST.OLD replace";
  const std::string move_small = "rename " + kSmall + "SFFILES.BBS " + kSmall + "FILE_LST.OLD replace";
  const std::string naming_small =
      "rename " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall + "SFFILES.BBS";
  const struct {
    const char* name;
    std::string dir;
    How how;
    std::string lines;
    Moment in_turn;  // each area worked on step by step in its turn
    Moment ahead;    // areas prepared ahead, as the program does
  } cases[] = {
      {"as soon as the listing moved aside", kBig, NewListing, one,
       {move, FaultTiming::After, 1}, {move, FaultTiming::After, 1}},
      {"while the listing is read", kSmall, NewListing, two,
       {"read " + kSmall + "FILE_LST.OLD", FaultTiming::Before, 3},
       {"read " + kSmall + "SFFILES.BBS", FaultTiming::Before, 0}},
      {"during the spill", kBig, NewListing, two,
       {"open C:\\BBS\\LISTOMA2.TMP create", FaultTiming::Before, 3},
       {"open C:\\BBS\\LISTOMA2.TMP create", FaultTiming::Before, 0}},
      {"during the merge", kBig, NewListing, one,
       {"remove C:\\BBS\\LISTOMA1.TMP", FaultTiming::Before, 1},
       {"remove C:\\BBS\\LISTOMA1.TMP", FaultTiming::Before, 0}},
      {"just before the new listing takes its name", kSmall, NewListing, two,
       {naming_small, FaultTiming::Before, 3}, {naming_small, FaultTiming::Before, 3}},
      {"through a descriptor held since before the move, after the move", kBig, HeldOpen, one,
       {move, FaultTiming::After, 0}, {move, FaultTiming::After, 0}},
      {"through a held descriptor, during the merge", kBig, HeldOpen, one,
       {"remove C:\\BBS\\LISTOMA1.TMP", FaultTiming::Before, 1},
       {"remove C:\\BBS\\LISTOMA1.TMP", FaultTiming::Before, 0}},
      {"through a held descriptor, the last moment before the naming", kSmall, HeldOpen, two,
       {"stat " + kSmall + "FILE_LST.OLD", FaultTiming::Before, 3, "read " + kSmall + "FILE_LST.OLD"},
       {"stat " + kSmall + "FILE_LST.OLD", FaultTiming::Before, 3,
        "open " + kSmall + "FILE_LST.OLD read"}},
  };
  for (bool ahead : {false, true})
  for (const auto& c : cases) {
    const Moment& m = ahead ? c.ahead : c.in_turn;
    SCOPED_TRACE(ahead ? "areas prepared ahead" : "each area in its turn");
    MemoryBoard board;
    board.options = ahead ? RunOptions{} : sequential();
    make_board(board);
    std::unique_ptr<File> held;
    if (c.how == HeldOpen) held = board.fs.open(c.dir + "SFFILES.BBS", OpenMode::Append);
    FaultyFileSystem watching(board.fs);
    bool done = false;
    bool armed = m.armed_by.empty();
    auto at = [&](long, const std::string& what) {
      if (what == m.armed_by) armed = true;
      if (done || !armed || what != m.at) return;
      done = true;
      if (c.how == HeldOpen) {
        held->write(c.lines.data(), c.lines.size());
      } else {
        upload(board.fs, c.dir, c.lines);
      }
    };
    if (m.when == FaultTiming::Before) {
      watching.set_hook(at);
    } else {
      watching.set_after_hook(at);
    }
    const RunResult r = board.run_through(watching);
    ASSERT_TRUE(done) << c.name;
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.log;
    const std::string want = clean_listing(c.dir, c.lines);
    EXPECT_EQ(board.listing(c.dir), want) << c.name;
    // The master-list texts placed after one that came out different are
    // written where they now belong.
    EXPECT_EQ(board.fs.get("C:\\BBS\\ALLFILES.TXT"), clean_listing(c.dir, c.lines, true))
        << c.name;
    if (m.taken == 0) {
      EXPECT_EQ(r.log.find(" took in "), std::string::npos) << c.name << "\n" << r.log;
    } else {
      EXPECT_NE(r.log.find(" took in " + std::to_string(m.taken) +
                           (m.taken == 1 ? " line" : " lines") + " uploaded during the run."),
                std::string::npos)
          << c.name << "\n" << r.log;
    }
    for (const std::string& f : board.fs.files()) {
      EXPECT_EQ(f.find("\\.~"), std::string::npos) << c.name << ": left behind " << f;
    }
    // The next night is a clean night on the listing with its uploads.
    held.reset();
    const RunResult next = board.run();
    EXPECT_EQ(next.status, 0) << c.name;
    EXPECT_EQ(board.listing(c.dir), want) << c.name;
    EXPECT_EQ(next.log.find("took in"), std::string::npos) << c.name;
  }
}

// A stop's put-back keeps an upload that made a new listing meanwhile: the
// listing and its backup both hold the old entries and the upload.
TEST(LiveBoard, APutBackKeepsAnUploadThatCameMeanwhile) {
  const std::string uploaded = crlf({"UPLOAD.ZIP 99 during the put-back"});
  MemoryBoard board;
  board.options = sequential();  // the area worked on step by step in its turn
  make_board(board);
  FaultyFileSystem watching(board.fs);
  watching.set_hook([&](long, const std::string& what) {
    // SIGTERM while the listing is read: the area is put back...
    if (what == "read " + kBig + "FILE_LST.OLD") request_interrupt(SIGTERM);
    // ...and an upload comes just before the put-back.
    if (what == "link " + kBig + "FILE_LST.OLD " + kBig + "SFFILES.BBS") {
      upload(board.fs, kBig, uploaded);
    }
  });
  const RunResult r = board.run_through(watching);
  request_interrupt(0);
  EXPECT_EQ(r.status, 143) << r.log;
  EXPECT_NE(r.log.find("Restored " + kBig + "SFFILES.BBS from " + kBig +
                       "FILE_LST.OLD and 1 line uploaded meanwhile."),
            std::string::npos)
      << r.log;
  EXPECT_EQ(board.listing(kBig), big_listing() + uploaded);
  EXPECT_EQ(board.backup(kBig), big_listing() + uploaded);
  EXPECT_FALSE(board.fs.has("C:\\BBS\\LISTOMAT.RUN"));

  const RunResult next = board.run();
  ASSERT_EQ(next.status, 0) << next.log;
  EXPECT_EQ(board.listing(kBig), clean_listing(kBig, uploaded));
}

// A run killed right after it moved a listing aside, then uploads that make
// a new listing, then the next night: recovery takes the new listing for
// what it is, an upload, and keeps both its lines and the old entries.
TEST(LiveBoard, RecoveryNeverTakesAnUploadForTheListing) {
  const std::string uploads = crlf({"NEW1.ZIP 1 one", "NEW2.ZIP 2 two", "NEW3.ZIP 3 three"});
  MemoryBoard board;
  make_board(board);
  FaultyFileSystem killing(board.fs);
  killing.set_after_hook([&](long, const std::string& what) {
    if (what == "rename " + kBig + "SFFILES.BBS " + kBig + "FILE_LST.OLD replace") board.fs.cut_power();
  });
  board.run_through(killing);
  board.fs.restore_power(MemoryFileSystem::Survival::everything());
  ASSERT_FALSE(board.fs.has(kBig + "SFFILES.BBS"));
  upload(board.fs, kBig, uploads);

  const RunResult next = board.run();
  ASSERT_EQ(next.status, 0) << next.log;
  EXPECT_NE(next.log.find("Recovering File Area 3 from an interrupted run: Restored " + kBig +
                          "SFFILES.BBS from " + kBig +
                          "FILE_LST.OLD and 3 lines uploaded meanwhile."),
            std::string::npos)
      << next.log;
  EXPECT_EQ(board.listing(kBig), clean_listing(kBig, uploads));
  // The night after is a clean night on the listing and its uploads.
  EXPECT_EQ(board.run().status, 0);
  EXPECT_EQ(board.listing(kBig), clean_listing(kBig, uploads));
}


// Two uploads set aside in one area, then the run killed as their files go,
// or just after the listing that holds them took its name: the record names
// them by what they hold, so the next night removes whichever is left, in
// whatever order they went, and takes in neither again.
TEST(LiveBoard, UploadsSetAsideGoForGoodWhereverTheRunIsKilled) {
  const std::string first = crlf({"AAA.ZIP 1 the first upload"});
  const std::string second = crlf({"BBB.ZIP 2 the second upload"});
  const std::string naming = "rename " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall + "SFFILES.BBS";
  const struct {
    const char* name;
    std::string at;
    int nth;
  } cases[] = {
      {"as the listing holding them takes its name", naming, 1},
      {"after the first upload's file went", "remove " + kSmall + ".~SFFILES.BBS.up2", 1},
      {"after the second upload's file went", "remove " + kSmall + ".~SFFILES.BBS.up1", 1},
  };
  const std::string want = clean_listing(kSmall, first + second);
  for (bool ahead : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ahead ? ", prepared ahead" : ", step by step"));
      MemoryBoard board;
      board.options = ahead ? RunOptions{} : sequential();
      make_board(board);
      FaultyFileSystem watching(board.fs);
      int namings = 0;
      watching.set_hook([&](long, const std::string& what) {
        if (what != naming) return;
        ++namings;
        if (namings <= 2) upload(board.fs, kSmall, namings == 1 ? first : second);
      });
      ASSERT_GE(board.run_killed_at(watching, c.at, c.nth, FaultTiming::After), c.nth) << c.at;
      ASSERT_EQ(namings, 3);
      const RunResult next = board.run();
      ASSERT_EQ(next.status, 0) << next.log;
      EXPECT_EQ(board.listing(kSmall), want);
      for (const std::string& f : board.fs.files()) {
        EXPECT_EQ(f.find("\\.~"), std::string::npos) << "left behind " << f;
      }
    }
  }
}

// A stop's put-back joins the old listing and an upload into a new listing:
// the record knows that listing before it takes the name, so a run killed
// right after takes it for the area's own, not for an upload to add again.
TEST(LiveBoard, AJoinedListingIsKnownToTheRecordBeforeItTakesItsName) {
  const std::string uploaded = crlf({"UPLOAD.ZIP 99 during the put-back"});
  MemoryBoard board;
  board.options = sequential();
  make_board(board);
  FaultyFileSystem watching(board.fs);
  bool interrupted = false;
  watching.set_hook([&](long, const std::string& what) {
    if (!interrupted && what == "read " + kBig + "FILE_LST.OLD") {
      interrupted = true;
      request_interrupt(SIGTERM);
    }
    if (what == "link " + kBig + "FILE_LST.OLD " + kBig + "SFFILES.BBS") {
      upload(board.fs, kBig, uploaded);
    }
  });
  const std::string naming = "rename " + kBig + ".~SFFILES.BBS.lmtmp " + kBig + "SFFILES.BBS";
  ASSERT_GE(board.run_killed_at(watching, naming, 1, FaultTiming::After), 1) << naming;
  request_interrupt(0);
  ASSERT_EQ(board.listing(kBig), big_listing() + uploaded);
  const RunResult next = board.run();
  ASSERT_EQ(next.status, 0) << next.log;
  EXPECT_NE(next.log.find("Recovering File Area 3 from an interrupted run: " + kBig +
                          "SFFILES.BBS is whole."),
            std::string::npos)
      << next.log;
  EXPECT_EQ(board.listing(kBig), clean_listing(kBig, uploaded));
}

// A file under one of the names an upload is set aside under, that the run
// did not set aside (an operator's): a night with an upload sets its upload
// aside under another name, and a recovery never takes that file in; it is
// left as it is.
TEST(LiveBoard, AFileOfAnotherUnderAnUploadsNameIsLeftAlone) {
  const std::string theirs = kSmall + ".~SFFILES.BBS.up1";
  const std::string notes = "the operator's own notes\r\n";
  const std::string uploaded = crlf({"UPLOAD.ZIP 7 during the night"});
  const std::string naming = "rename " + kSmall + ".~SFFILES.BBS.lmtmp " + kSmall + "SFFILES.BBS";
  const std::string move = "rename " + kSmall + "SFFILES.BBS " + kSmall + "FILE_LST.OLD replace";
  const struct {
    const char* name;
    bool killed;  // after the move; else an upload arrives just before the naming
  } cases[] = {{"a night with an upload", false}, {"a recovery", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBoard board;
    make_board(board);
    board.fs.put(theirs, notes);
    FaultyFileSystem watching(board.fs);
    if (c.killed) {
      ASSERT_GE(board.run_killed_at(watching, move, 1, FaultTiming::After), 1) << move;
    } else {
      bool sent = false;
      watching.set_hook([&](long, const std::string& what) {
        if (what == naming && !sent) {
          sent = true;
          upload(board.fs, kSmall, uploaded);
        }
      });
      const RunResult r = board.run_through(watching);
      ASSERT_EQ(r.status, 0) << r.log;
      ASSERT_TRUE(sent);
    }
    const RunResult next = board.run();
    ASSERT_EQ(next.status, 0) << next.log;
    EXPECT_EQ(board.listing(kSmall), clean_listing(kSmall, c.killed ? "" : uploaded));
    ASSERT_TRUE(board.fs.has(theirs));
    EXPECT_EQ(board.fs.get(theirs), notes);
  }
}

}  // namespace
}  // namespace listomat::test

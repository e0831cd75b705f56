// Master-list texts written ahead of their turns, on another thread or later
// on this one: whatever becomes of a write ahead (over, never made, failed)
// and whatever a turn brings (the text placed, or one made again), the
// master list comes out byte for byte as when every text is written in its
// turn, and a write that fails in the turn too is the merge-failed stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "board/stop.h"
#include "console/held_lines.h"
#include "master/master_list.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

const std::string kMaster = "C:\\BBS\\ALLFILES.TXT";
const std::string kWriteAhead = "write_at C:\\BBS\\.~ALLFILES.TXT.lmtmp";

// A text of whole lines, a channel's buffer or more when `lines` is large.
std::string text_of(char fill, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += std::string(1, fill) + std::to_string(i) + std::string(90, fill) + "\r\n";
  }
  return text;
}

struct Fixture {
  MemoryFileSystem fs;
  FaultyFileSystem faulty{fs};
  Channels channels{faulty, DosCwd{}};
  Console console{std::make_unique<HeldLines>()};
  MasterList master{channels, console,
                    MasterSettings{"C:\\BBS\\HEADER.TXT", kMaster, 0, "NONE"}};
  Fixture() {
    fs.add_directory("C:\\BBS");
    fs.put("C:\\BBS\\HEADER.TXT", "Master header\r\n");
  }
};

Area area(long number) { return Area{number, "C:\\A" + std::to_string(number) + "\\"}; }

TEST(MasterAhead, TheMasterListComesOutAsWrittenInTurn) {
  const std::string first = text_of('a', 3);  // short: starts the master list
  const std::string texts[] = {text_of('b', 800), text_of('c', 700), text_of('d', 900)};
  const std::string longer = text_of('C', 760);  // area 3 made again in its turn
  const std::string shorter = text_of('D', 720); // area 4 made again in its turn
  enum class Writes { Ahead, OnAThread, After, FailFirst };
  const struct {
    const char* name;
    Writes writes;
    long made_again;      // the area whose turn brings another text, or 0
    int writes_ahead;     // write_at operations made by the task
  } cases[] = {
      {"written ahead", Writes::Ahead, 0, 3},
      {"written ahead on a thread of their own", Writes::OnAThread, 0, -1},
      {"never made: each turn writes its text", Writes::After, 0, 0},
      {"never made, and a text made again before them", Writes::After, 3, 0},
      {"the first write ahead fails: its turn writes it", Writes::FailFirst, 0, 3},
      {"a text made again, longer, before one written ahead", Writes::Ahead, 3, 3},
      {"the last text made again, shorter", Writes::Ahead, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string* in_turn[] = {&texts[0], &texts[1], &texts[2]};
    if (c.made_again == 3) in_turn[1] = &longer;
    if (c.made_again == 4) in_turn[2] = &shorter;

    // Every text written in its turn.
    Fixture plain;
    plain.master.append_area(area(1), &first);
    for (long n = 2; n <= 4; ++n) plain.master.append_area(area(n), in_turn[n - 2]);
    plain.master.finish();
    const std::string want = plain.fs.get(kMaster);

    Fixture f;
    int writes_ahead = 0;  // made by the task
    bool in_task = false;
    bool failed_one = false;
    if (c.writes != Writes::OnAThread) {
      f.faulty.set_hook([&](long, const std::string& what) {
        if (what != kWriteAhead || !in_task) return;
        ++writes_ahead;
        if (c.writes == Writes::FailFirst && !failed_one) {
          failed_one = true;
          throw DosError(DosFailure::DiskNotReady);
        }
      });
    }
    f.master.append_area(area(1), &first);
    for (long n = 2; n <= 4; ++n) ASSERT_TRUE(f.master.place_ahead(n, texts[n - 2]));
    std::function<void()> task = f.master.take_writes_ahead();
    ASSERT_TRUE(task);
    EXPECT_FALSE(f.master.take_writes_ahead()) << "handed out once";
    const auto run_task = [&] {
      in_task = true;
      task();
      in_task = false;
    };
    std::thread thread;
    if (c.writes == Writes::Ahead || c.writes == Writes::FailFirst) run_task();
    if (c.writes == Writes::OnAThread) thread = std::thread(task);
    for (long n = 2; n <= 4; ++n) {
      f.master.settle(n);
      f.master.append_area(area(n), in_turn[n - 2], n != c.made_again);
    }
    if (thread.joinable()) thread.join();
    if (c.writes == Writes::After) run_task();  // every write was called off by its turn
    f.master.finish();
    EXPECT_EQ(f.fs.get(kMaster), want);
    if (c.writes_ahead >= 0) {
      EXPECT_EQ(writes_ahead, c.writes_ahead);
    }
  }
}

TEST(MasterAhead, AFailureAheadMetAgainInTheTurnIsTheMergeFailedStop) {
  Fixture f;
  f.faulty.set_hook([](long, const std::string& what) {
    if (what == kWriteAhead) throw DosError(DosFailure::DiskFull);
  });
  const std::string first = text_of('a', 3);
  const std::string second = text_of('b', 800);
  f.master.append_area(area(1), &first);
  ASSERT_TRUE(f.master.place_ahead(2, second));
  f.master.take_writes_ahead()();
  f.master.settle(2);
  try {
    f.master.append_area(area(2), &second, true);
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind(), StopKind::MergeFailed);
  }
}

// Nothing is placed before the master list is started, and a short text
// only keeps its place: it is written in its turn, into the buffer.
TEST(MasterAhead, OnlyLongTextsOfAStartedMasterListAreWrittenAhead) {
  Fixture f;
  const std::string short_text = text_of('s', 5);
  const std::string long_text = text_of('l', 800);
  EXPECT_FALSE(f.master.place_ahead(1, long_text));
  f.master.append_area(area(1), &short_text);
  ASSERT_TRUE(f.master.place_ahead(2, short_text));
  EXPECT_FALSE(f.master.take_writes_ahead());
  ASSERT_TRUE(f.master.place_ahead(3, long_text));
  EXPECT_TRUE(f.master.is_placed(3));
  EXPECT_TRUE(f.master.take_writes_ahead());
}

}  // namespace
}  // namespace listomat::test

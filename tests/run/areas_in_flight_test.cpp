// The write of a master-list text ahead of its area's turn: one under way is
// waited for before the text can go, whatever ends the turn; settled, it
// says whether the text went out; one called off before it began is never
// made, and its task may still look at the state it shares after the area
// has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "run/areas_in_flight.h"

namespace listomat::test {
namespace {

TEST(WriteAhead, OneUnderWayIsWaitedForWhenTheAreaGoes) {
  std::atomic<bool> written{false};
  std::thread writer;
  {
    WriteAhead write;
    const std::shared_ptr<std::atomic<int>> state = write.place(4096);
    std::promise<void> began;
    std::future<void> writing = began.get_future();
    writer = std::thread([state, &written, &began] {
      WriteAhead::write_if_placed(*state, [&] {
        began.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        written = true;
        return true;
      });
    });
    writing.wait();
  }  // the area's object goes here, as at a stop in its turn
  EXPECT_TRUE(written) << "the text went while its write was under way";
  writer.join();
}

TEST(WriteAhead, SettledItSaysWhetherTheTextWentOut) {
  const struct {
    const char* name;
    bool called_off_first;
    bool goes_out;
    bool written;  // the write was made
    bool settled;  // what settle() says
  } cases[] = {
      {"written", false, true, true, true},
      {"its write failed", false, false, true, false},
      {"called off before it began", true, true, false, false},
  };
  for (const auto& c : cases) {
    WriteAhead write;
    const std::shared_ptr<std::atomic<int>> state = write.place(100);
    bool written = false;
    const auto task = [&] {
      WriteAhead::write_if_placed(*state, [&] {
        written = true;
        return c.goes_out;
      });
    };
    bool settled = false;
    if (c.called_off_first) {
      settled = write.settle();
      task();  // the task comes round afterwards
    } else {
      task();
      settled = write.settle();
    }
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(settled, c.settled) << c.name;
    EXPECT_EQ(write.at(), 100u) << c.name;
  }
}

TEST(WriteAhead, ItsTaskMayLookAtWhatItSharesAfterTheAreaHasGone) {
  std::shared_ptr<std::atomic<int>> state;
  {
    WriteAhead write;
    state = write.place(0);
  }  // called off as it goes
  bool written = false;
  WriteAhead::write_if_placed(*state, [&] { return written = true; });
  EXPECT_FALSE(written);
}

TEST(WriteAhead, PlacedAnewTheOldTaskCannotTakeIt) {
  WriteAhead write;
  const std::shared_ptr<std::atomic<int>> old = write.place(10);
  write.forget();
  EXPECT_FALSE(write.placed());
  const std::shared_ptr<std::atomic<int>> fresh = write.place(20);
  bool old_wrote = false;
  WriteAhead::write_if_placed(*old, [&] { return old_wrote = true; });
  EXPECT_FALSE(old_wrote) << "the old task wrote at a place given up";
  WriteAhead::write_if_placed(*fresh, [] { return true; });
  EXPECT_TRUE(write.settle());
  EXPECT_EQ(write.at(), 20u);
}

}  // namespace
}  // namespace listomat::test

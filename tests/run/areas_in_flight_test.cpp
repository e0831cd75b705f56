// The write of a master-list text ahead of its area's turn: one under way is
// waited for before the text can go, whatever ends the turn; one called off
// before it began is never made, and its task may still look at the state it
// shares after the area has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "run/areas_in_flight.h"

namespace listomat::test {
namespace {

// What the writing task does with the state it shares: takes the write if it
// is still placed, "writes" (noting it), and says it is done.
bool take_and_write(std::atomic<int>& state, std::atomic<bool>& written,
                    std::promise<void>* began = nullptr) {
  int placed = WriteAhead::Placed;
  if (!state.compare_exchange_strong(placed, WriteAhead::Writing)) return false;
  if (began) {
    began->set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  written = true;
  state = WriteAhead::Done;
  state.notify_all();
  return true;
}

TEST(WriteAhead, OneUnderWayIsWaitedForWhenTheAreaGoes) {
  std::atomic<bool> written{false};
  std::thread writer;
  {
    WriteAhead write;
    const std::shared_ptr<std::atomic<int>> state = write.place(4096);
    std::promise<void> began;
    std::future<void> writing = began.get_future();
    writer = std::thread([state, &written, &began] { take_and_write(*state, written, &began); });
    writing.wait();
  }  // the area's object goes here, as at a stop in its turn
  EXPECT_TRUE(written) << "the text went while its write was under way";
  writer.join();
}

TEST(WriteAhead, SettledAfterTheWriteItIsAtItsPlace) {
  std::atomic<bool> written{false};
  WriteAhead write;
  const std::shared_ptr<std::atomic<int>> state = write.place(100);
  ASSERT_TRUE(take_and_write(*state, written));
  EXPECT_TRUE(write.settle());
  EXPECT_EQ(write.at(), 100u);
}

TEST(WriteAhead, OneCalledOffIsNeverMadeAndItsTaskMayLookLater) {
  std::atomic<bool> written{false};
  std::shared_ptr<std::atomic<int>> state;
  {
    WriteAhead write;
    state = write.place(0);
    EXPECT_FALSE(write.settle());
  }
  // The task comes round after the area has gone.
  EXPECT_FALSE(take_and_write(*state, written));
  EXPECT_FALSE(written);
}

TEST(WriteAhead, PlacedAnewTheOldTaskCannotTakeIt) {
  std::atomic<bool> written{false};
  WriteAhead write;
  const std::shared_ptr<std::atomic<int>> old = write.place(10);
  write.forget();
  EXPECT_FALSE(write.placed());
  const std::shared_ptr<std::atomic<int>> fresh = write.place(20);
  EXPECT_FALSE(take_and_write(*old, written)) << "the old task wrote at a place given up";
  EXPECT_TRUE(take_and_write(*fresh, written));
  EXPECT_TRUE(write.settle());
  EXPECT_EQ(write.at(), 20u);
}

}  // namespace
}  // namespace listomat::test

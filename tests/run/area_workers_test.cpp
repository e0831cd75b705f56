// The preparing threads: tasks run in the order handed over, the workers'
// end waits for them all, and with no thread each runs on the caller's
// thread at once.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "run/area_workers.h"

namespace listomat::test {
namespace {

TEST(AreaWorkers, TasksRunInTheOrderHandedOverAndTheEndWaitsForThem) {
  std::string order;
  std::mutex mutex;
  const auto note = [&](char c) {
    const std::lock_guard<std::mutex> guard(mutex);
    order += c;
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    AreaWorkers workers(1);
    std::promise<void> started;
    workers.run([&] {
      started.set_value();
      released.wait();
      note('a');
    });
    started.get_future().wait();  // the one thread is busy: the rest wait
    for (char c : std::string("bcd")) workers.run([&, c] { note(c); });
    release.set_value();
  }  // the end waits for every task
  EXPECT_EQ(order, "abcd");
}

TEST(AreaWorkers, WithNoThreadEachTaskRunsAtOnceOnTheCallersThread) {
  AreaWorkers workers(0);
  std::string order;
  const std::thread::id caller = std::this_thread::get_id();
  for (char c : std::string("abc")) {
    std::future<void> done = workers.run([&, c] {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      order += c;
    });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(order.back(), c);
  }
  EXPECT_EQ(order, "abc");
}

}  // namespace
}  // namespace listomat::test

// The preparing threads: tasks run in the order handed over, but a task
// handed over first (a master-list text's write ahead) runs before those
// still waiting; the workers' end waits for them all; with no thread each
// runs on the caller's thread at once.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "run/area_workers.h"

namespace listomat::test {
namespace {

TEST(AreaWorkers, TasksRunInOrderButOneHandedOverFirstGoesBeforeThoseWaiting) {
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
    workers.run([&] { note('F'); }, true);
    release.set_value();
  }  // the end waits for every task
  EXPECT_EQ(order, "aFbcd");
}

TEST(AreaWorkers, WithNoThreadEachTaskRunsAtOnceOnTheCallersThread) {
  AreaWorkers workers(0);
  std::string order;
  const std::thread::id caller = std::this_thread::get_id();
  for (const auto& [c, first] : {std::pair{'a', false}, {'F', true}, {'b', false}}) {
    std::future<void> done = workers.run(
        [&, c = c] {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          order += c;
        },
        first);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(order.back(), c);
  }
  EXPECT_EQ(order, "aFb");
}

}  // namespace
}  // namespace listomat::test

#include "resort/area_workers.h"

#include <system_error>

namespace listomat {

AreaWorkers::~AreaWorkers() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::future<void> AreaWorkers::run(std::function<void()> task, bool first) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  bool queued = false;
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Started when every idle thread already has a task waiting for it.
    if (static_cast<int>(tasks_.size()) >= idle_ && !cannot_start_ &&
        static_cast<int>(threads_.size()) < most_) {
      // A host that will not start a thread (out of memory, a limit on
      // processes) leaves the run with fewer, or none: areas are then
      // prepared on the run's own thread, and the run goes on.
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        cannot_start_ = true;
      }
    }
    if (!threads_.empty()) {
      if (first) {
        tasks_.push_front(std::move(packaged));
      } else {
        tasks_.push_back(std::move(packaged));
      }
      queued = true;
    }
  }
  // Woken after the lock is let go, a thread does not wake only to wait for it.
  if (queued) {
    wake_.notify_one();
    return done;
  }
  packaged();
  return done;
}

void AreaWorkers::work() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;  // stopping, and nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace listomat

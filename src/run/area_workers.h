// The threads that prepare areas ahead of their turn: a small fixed number,
// so the work in flight, and the memory it holds, is bounded whatever the
// size of the board. A thread is started only when a task finds none idle,
// so a board of an area or two starts none. With no thread at all, each
// task runs on the caller's thread as it is handed over: the same steps in a
// fixed order, for runs whose operations must come in the same order every
// time (as in tests).
//
// run() may be called from any thread; the queue and the threads' counts
// are guarded by `mutex_`.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "io/mutex.h"

namespace listomat {

class AreaWorkers {
 public:
  // Up to `threads` threads: as many as the host starts.
  explicit AreaWorkers(int threads) : most_(threads) {}
  ~AreaWorkers();  // waits for every task handed over
  AreaWorkers(const AreaWorkers&) = delete;
  AreaWorkers& operator=(const AreaWorkers&) = delete;

  // Runs `task` after those handed over before it, or before them when
  // `first`; the future is ready when it has run.
  std::future<void> run(std::function<void()> task, bool first = false) EXCLUDES(mutex_);

 private:
  void work() EXCLUDES(mutex_);
  // Starts a thread when every idle one already has a task waiting for it.
  void start_thread_if_needed() REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  int idle_ GUARDED_BY(mutex_) = 0;  // threads waiting for a task
  const int most_;
  bool cannot_start_ GUARDED_BY(mutex_) = false;  // the host refused a thread once
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
};

}  // namespace listomat

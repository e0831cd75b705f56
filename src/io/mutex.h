// The one mutex the run's threads share state under, annotated for clang's
// thread-safety analysis (-Wthread-safety): a member guarded by a mutex says
// so (GUARDED_BY), and the compiler checks every access holds it. Other
// compilers see plain std::mutex.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define LISTOMAT_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define LISTOMAT_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) LISTOMAT_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY LISTOMAT_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) LISTOMAT_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) LISTOMAT_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) LISTOMAT_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LISTOMAT_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) LISTOMAT_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

namespace listomat {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // For a condition variable's wait, which unlocks and locks again.
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds the mutex for as long as it lives.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Waits once on `ready` with `mutex` held (by a MutexLock of the caller),
// which is let go while waiting and held again after; the caller tests what
// it waits for in a loop around this.
inline void wait(std::condition_variable& ready, Mutex& mutex) REQUIRES(mutex) {
  std::unique_lock<std::mutex> held(mutex.native(), std::adopt_lock);
  ready.wait(held);
  held.release();  // still held: the caller's MutexLock lets it go
}

}  // namespace listomat

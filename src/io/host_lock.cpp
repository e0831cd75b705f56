/*
 * Opens a path, takes an exclusive flock on the new descriptor and moves it into a HostLock, which
 * keeps the lock by keeping that descriptor open.
 */
#include "io/host_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "io/descriptor.h"
#include "io/host_errors.h"

namespace listomat {

namespace {

class HostLock : public Lock {
 public:
  explicit HostLock(Descriptor fd) : fd_(std::move(fd)) {}

 private:
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<Lock> lock_host_path(const std::string& host_path) {
  Descriptor fd(retry_interrupted(
      [&] { return ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  if (!fd) fail_with(errno, host_path);
  if (retry_interrupted([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
    // Handled apart because fail_with would give the same PermissionDenied, but with the C
    // library's text as its reason.
    if (errno == EWOULDBLOCK) {
      throw DosError(DosFailure::PermissionDenied)
          .with_reason("locked by another process: " + host_path);
    }
    fail_with(errno, host_path);
  }
  return std::make_unique<HostLock>(std::move(fd));
}

}  // namespace listomat

#include "io/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace listomat {

int Descriptor::close() noexcept {
  if (fd_ < 0) return 0;
  // The descriptor is gone whatever close() says; it is never closed twice.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 || errno == EINTR ? 0 : errno;
}

void Descriptor::reset() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace listomat

// A host file descriptor owned by one object: closed when the object goes,
// so no path of the code, a thrown failure included, can leak or double-close
// one. close() is there for the callers that must know whether closing worked.
#pragma once

#include <utility>

namespace listomat {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Closes now; the errno of a failed close, or 0.
  int close() noexcept;
  // Closes without a word.
  void reset() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace listomat

#include "io/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "io/host_errors.h"

namespace listomat {

int HostFile::fd() const {
  if (!fd_) throw std::logic_error("host file used after close");
  return fd_.get();
}

void HostFile::fail(int error) const {
  if (host_.empty()) fail_with(error);
  fail_with(error, host_);
}

void HostFile::check_writable() const {
  (void)fd();
  if (!writable_) {
    throw DosError(DosFailure::AccessError).with_reason(host_.empty() ? "" : "opened for reading only: " + host_);
  }
}

std::size_t HostFile::read(char* buf, std::size_t n) {
  // One read: fewer bytes than asked is what there is for now, and the next
  // read goes on from there, so a file's end costs one read that gives
  // nothing, not two.
  const int f = fd();
  const ssize_t done =
      retry_interrupted([&] { return ::pread(f, buf, n, static_cast<off_t>(pos_)); });
  if (done < 0) fail(errno);
  pos_ += static_cast<std::uint64_t>(done);
  return static_cast<std::size_t>(done);
}

std::size_t HostFile::read_at(std::uint64_t pos, char* buf, std::size_t n) {
  const int f = fd();
  std::size_t got = 0;
  while (got < n) {
    const ssize_t done = retry_interrupted(
        [&] { return ::pread(f, buf + got, n - got, static_cast<off_t>(pos + got)); });
    if (done < 0) fail(errno);
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return got;
}

void HostFile::write(const char* buf, std::size_t n) {
  write_at(pos_, buf, n);
  pos_ += n;
}

void HostFile::write_at(std::uint64_t pos, const char* buf, std::size_t n) {
  check_writable();
  const int f = fd();
  while (n > 0) {
    const ssize_t done =
        retry_interrupted([&] { return ::pwrite(f, buf, n, static_cast<off_t>(pos)); });
    if (done < 0) fail(errno);
    if (done == 0) throw DosError(DosFailure::DiskFull);
    buf += done;
    pos += static_cast<std::uint64_t>(done);
    n -= static_cast<std::size_t>(done);
  }
}

std::uint64_t HostFile::size() {
  struct stat st {};
  if (::fstat(fd(), &st) != 0) fail(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void HostFile::seek(std::uint64_t pos) {
  (void)fd();
  pos_ = pos;
}

void HostFile::truncate(std::uint64_t length) {
  check_writable();
  const int f = fd();
  if (retry_interrupted([&] { return ::ftruncate(f, static_cast<off_t>(length)); }) != 0) {
    fail(errno);
  }
}

void HostFile::sync() {
  const int f = fd();
  // A file's own flush failing is a failure, EINVAL included: only a
  // directory that cannot be flushed may be passed over.
  if (retry_interrupted([&] { return ::fsync(f); }) != 0) fail(errno);
}

void HostFile::sync_data() {
  const int f = fd();
  if (retry_interrupted([&] { return ::fdatasync(f); }) != 0) fail(errno);
}

FileId HostFile::id() {
  struct stat st {};
  if (::fstat(fd(), &st) != 0) fail(errno);
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void HostFile::take_attributes(const FileInfo& like) {
  const int f = fd();
  // The owner first: changing it may clear set-id bits that the mode then
  // puts back. A run that may not give a file away keeps its own ownership.
  if (::fchown(f, like.owner, like.group) != 0 && errno != EPERM) fail(errno);
  if (::fchmod(f, like.mode & 07777) != 0 && errno != EPERM) fail(errno);
}

void HostFile::close() {
  (void)fd();
  if (const int error = fd_.close()) fail(error);
}

}  // namespace listomat

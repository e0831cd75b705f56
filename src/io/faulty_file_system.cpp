/*
 * Forwards file operations to a wrapped file system after passing each through step(), which
 * numbers it, calls the hook and throws if a failure is planned for that number. Opened files are
 * wrapped as well and share the same counter, so one sequence covers both kinds of call. Because
 * step() comes before the forwarded call, a planned failure leaves the wrapped side untouched.
 */
#include "io/faulty_file_system.h"

#include <utility>

namespace listomat {

namespace {

const char* mode_name(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return "read";
    case OpenMode::Write: return "write";
    case OpenMode::Append: return "append";
    case OpenMode::Record: return "record";
    case OpenMode::Scratch: return "scratch";
  }
  return "?";
}

}  // namespace

// A file opened through the faulty file system: every call but abandon() is
// one counted operation.
class FaultyFile : public File {
 public:
  FaultyFile(FaultyFileSystem& fs, std::string path, std::unique_ptr<File> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}

  std::size_t read(char* buf, std::size_t n) override {
    fs_.step("read " + path_);
    return inner_->read(buf, n);
  }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    fs_.step("read_at " + path_);
    return inner_->read_at(pos, buf, n);
  }
  void write(const char* buf, std::size_t n) override {
    fs_.step("write " + path_);
    inner_->write(buf, n);
  }
  std::uint64_t size() override {
    fs_.step("size " + path_);
    return inner_->size();
  }
  void seek(std::uint64_t pos) override {
    fs_.step("seek " + path_);
    inner_->seek(pos);
  }
  void truncate(std::uint64_t length) override {
    fs_.step("truncate " + path_);
    inner_->truncate(length);
  }
  void sync() override {
    fs_.step("sync " + path_);
    inner_->sync();
  }
  void close() override {
    fs_.step("close " + path_);
    inner_->close();
  }
  void abandon() noexcept override { inner_->abandon(); }

 private:
  // A reference back to the file system that opened this file, whose counter, hook and failures
  // step() uses.
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> inner_;
};

void FaultyFileSystem::step(const std::string& what) {
  // The number is spent even when the operation fails, so a retry gets the next one: after
  // fail_at(3, ...) the third operation throws and its repeat runs as the fourth.
  const long n = ++count_;
  // The hook runs before the lookup, so it also sees an operation about to fail and can still plan
  // a failure for this very number.
  if (hook_) hook_(n, what);
  const auto planned = failures_.find(n);
  // Thrown without a location, which a caller can add with located().
  if (planned != failures_.end()) throw DosError(planned->second);
}

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, OpenMode mode) {
  step("open " + path + " " + mode_name(mode));
  // The wrapped open may still throw by itself; its number stays counted.
  return std::make_unique<FaultyFile>(*this, path, inner_.open(path, mode));
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  step("rename " + from + " " + to);
  inner_.rename(from, to);
}

void FaultyFileSystem::remove(const std::string& path) {
  step("remove " + path);
  inner_.remove(path);
}

void FaultyFileSystem::link(const std::string& from, const std::string& to) {
  step("link " + from + " " + to);
  inner_.link(from, to);
}

bool FaultyFileSystem::exists(const std::string& path) {
  step("exists " + path);
  return inner_.exists(path);
}

std::unique_ptr<Lock> FaultyFileSystem::lock(const std::string& path) {
  step("lock " + path);
  return inner_.lock(path);
}

}  // namespace listomat

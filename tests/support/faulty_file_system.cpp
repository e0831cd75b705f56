/*
 * Passes each file system call, and each call on a file opened here, to the wrapped file system
 * through one template, step. It numbers the operation, tells the hooks and throws the failure
 * planned for that number. An opened file is wrapped in a FaultyFile that goes back to step on the
 * same object, so calls on files and on the file system share one count.
 */
#include "support/faulty_file_system.h"

#include <type_traits>
#include <utility>

namespace listomat {

namespace {

// Gives the last word of an open's description, which hooks see; "?" is for a value outside the
// four.
const char* mode_name(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return "read";
    case OpenMode::Append: return "append";
    case OpenMode::Record: return "record";
    case OpenMode::Create: return "create";
  }
  return "?";
}

}  // namespace

// The hook runs before the plan is looked up, so a fail_at made inside it for the same number
// still takes effect. If the call throws by itself, neither the after hook nor a planned After
// failure is reached. With fail_at(3, f, FaultTiming::After), the third operation reaches the
// wrapped file system, the after hook hears of it, and only then is the error thrown.
template <typename Call>
auto FaultyFileSystem::step(const std::string& what, Call call) -> decltype(call()) {
  // The operation itself runs under the lock too, so that numbers and
  // effects come in the same order.
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const long n = ++count_;
  if (hook_) hook_(n, what);
  const auto planned = failures_.find(n);
  if (planned != failures_.end() && planned->second.timing == FaultTiming::Before) {
    ++thrown_;
    throw DosError(planned->second.failure);
  }
  auto after = [&] {
    if (after_hook_) after_hook_(n, what);
    if (planned != failures_.end()) {
      ++thrown_;
      throw DosError::after_effect(planned->second.failure);
    }
  };
  // A void result cannot be kept in a variable, so such calls need their own branch.
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    after();
  } else {
    // The result is held while after() runs; if that throws, the caller never gets it. A file
    // handle is then destroyed, but a file the open created stays.
    auto result = call();
    after();
    return result;
  }
}

// A file opened through the faulty file system: every call is one counted
// operation.
class FaultyFile : public File {
 public:
  // The path stays as given at opening, so operations on a file renamed since are still described
  // by its old name.
  FaultyFile(FaultyFileSystem& fs, std::string path, std::unique_ptr<File> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}

  std::size_t read(char* buf, std::size_t n) override {
    return fs_.step("read " + path_, [&] { return inner_->read(buf, n); });
  }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return fs_.step("read_at " + path_, [&] { return inner_->read_at(pos, buf, n); });
  }
  void write(const char* buf, std::size_t n) override {
    fs_.step("write " + path_, [&] { inner_->write(buf, n); });
  }
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    fs_.step("write_at " + path_, [&] { inner_->write_at(pos, buf, n); });
  }
  std::uint64_t size() override {
    return fs_.step("size " + path_, [&] { return inner_->size(); });
  }
  void seek(std::uint64_t pos) override {
    fs_.step("seek " + path_, [&] { inner_->seek(pos); });
  }
  void truncate(std::uint64_t length) override {
    fs_.step("truncate " + path_, [&] { inner_->truncate(length); });
  }
  void sync() override { fs_.step("sync " + path_, [&] { inner_->sync(); }); }
  void sync_data() override { fs_.step("sync_data " + path_, [&] { inner_->sync_data(); }); }
  FileId id() override { return fs_.step("id " + path_, [&] { return inner_->id(); }); }
  void take_attributes(const FileInfo& like) override {
    fs_.step("attributes " + path_, [&] { inner_->take_attributes(like); });
  }
  // A failure planned before the close leaves the inner file open, still owned by this object.
  void close() override { fs_.step("close " + path_, [&] { inner_->close(); }); }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> inner_;
};

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, OpenMode mode) {
  std::unique_ptr<File> inner =
      step("open " + path + " " + mode_name(mode), [&] { return inner_.open(path, mode); });
  return std::make_unique<FaultyFile>(*this, path, std::move(inner));
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to, Replace replace,
                              const RenameVet& vet) {
  // The vet runs inside the wrapped call, as part of this one operation.
  step("rename " + from + " " + to + (replace == Replace::Yes ? " replace" : ""),
       [&] { inner_.rename(from, to, replace, vet); });
}

void FaultyFileSystem::remove(const std::string& path, const RemoveVet& vet) {
  step("remove " + path, [&] { inner_.remove(path, vet); });
}

bool FaultyFileSystem::exchange(const std::string& a, const std::string& b,
                                const RenameVet& vet) {
  return step("exchange " + a + " " + b, [&] { return inner_.exchange(a, b, vet); });
}

void FaultyFileSystem::link(const std::string& from, const std::string& to) {
  step("link " + from + " " + to, [&] { inner_.link(from, to); });
}

void FaultyFileSystem::sync_directory(const std::string& directory) {
  step("sync_dir " + directory, [&] { inner_.sync_directory(directory); });
}

FileInfo FaultyFileSystem::stat(const std::string& path) {
  return step("stat " + path, [&] { return inner_.stat(path); });
}

std::unique_ptr<Lock> FaultyFileSystem::lock(const std::string& path) {
  return step("lock " + path, [&] { return inner_.lock(path); });
}

}  // namespace listomat

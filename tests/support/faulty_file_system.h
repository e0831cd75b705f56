// A file system for tests that wraps another and numbers every operation made
// through it, file system calls and calls on the files it opened alike, so a
// test can make the Nth operation fail with a chosen DOS failure, before its
// effect (nothing of it reaches the wrapped file system) or after it (the
// operation is made, then reported as failed, as a host may do), or stop the
// process right before it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "io/dos_error.h"
#include "io/file_system.h"

namespace listomat {

enum class FaultTiming { Before, After };

class FaultyFileSystem : public FileSystem {
 public:
  // Operations are numbered from 1. Files opened here refer back to this
  // object and must not outlive it.
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operation `n` throws DosError(failure): before it runs, or after it ran
  // (the error then says its effect may have happened). Several operations
  // may be given failures.
  void fail_at(long n, DosFailure failure, FaultTiming timing = FaultTiming::Before) {
    failures_[n] = {failure, timing};
  }
  // Called before every operation with its number and a short text such as
  // "open C:\FILES\SFFILES.BBS read" or "sync C:\FILES\.~SFFILES.BBS.lmtmp".
  void set_hook(std::function<void(long n, const std::string& what)> hook) {
    hook_ = std::move(hook);
  }
  // Called after every operation that the wrapped file system made.
  void set_after_hook(std::function<void(long n, const std::string& what)> hook) {
    after_hook_ = std::move(hook);
  }
  // How many operations have been made (the failed ones included).
  long operations() {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    return count_;
  }
  // How many planned failures were thrown. One planned after its operation's
  // effect is not, when the operation failed by itself.
  long failures_thrown() {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    return thrown_;
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  using FileSystem::remove;
  using FileSystem::rename;
  void rename(const std::string& from, const std::string& to, Replace replace,
              const RenameVet& vet) override;
  void remove(const std::string& path, const RemoveVet& vet) override;
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override;
  void link(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override;
  FileInfo stat(const std::string& path) override;
  std::unique_ptr<Lock> lock(const std::string& path) override;
  bool replaces_open_files(const std::string& path) override {
    return inner_.replaces_open_files(path);
  }

 private:
  friend class FaultyFile;
  struct Planned {
    DosFailure failure;
    FaultTiming timing;
  };
  // Counts one operation, makes it through `call`, and fails it as planned.
  template <typename Call>
  auto step(const std::string& what, Call call) -> decltype(call());

  FileSystem& inner_;
  std::map<long, Planned> failures_;
  std::function<void(long, const std::string&)> hook_;
  std::function<void(long, const std::string&)> after_hook_;
  // The areas in flight work through it from several threads: an operation
  // is numbered, told to the hooks and failed as planned in one go.
  std::recursive_mutex mutex_;
  long count_ = 0;
  long thrown_ = 0;
};

}  // namespace listomat

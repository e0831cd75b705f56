// A file system for tests that wraps another and numbers every operation made
// through it, file system calls and calls on the files it opened alike, so a
// test can make the Nth operation fail with a chosen DOS failure or stop the
// process right before it. Nothing of a failed operation reaches the wrapped
// file system.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "io/dos_error.h"
#include "io/file_system.h"

namespace listomat {

class FaultyFileSystem : public FileSystem {
 public:
  // Operations are numbered from 1. Files opened here refer back to this
  // object and must not outlive it.
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operation `n` throws DosError(failure) instead of running. Several
  // operations may be given failures.
  void fail_at(long n, DosFailure failure) { failures_[n] = failure; }
  // Called before every operation with its number and a short text such as
  // "open C:\FILES\SFFILES.BBS write" or "close C:\FILES\SFFILES.BBS".
  void set_hook(std::function<void(long n, const std::string& what)> hook) {
    hook_ = std::move(hook);
  }
  // How many operations have been made (the failed ones included).
  long operations() const { return count_; }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  void rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  void link(const std::string& from, const std::string& to) override;
  bool exists(const std::string& path) override;
  std::unique_ptr<Lock> lock(const std::string& path) override;

 private:
  friend class FaultyFile;
  // Counts one operation, tells the hook, and throws when it is to fail.
  void step(const std::string& what);

  FileSystem& inner_;
  std::map<long, DosFailure> failures_;
  std::function<void(long, const std::string&)> hook_;
  long count_ = 0;
};

}  // namespace listomat

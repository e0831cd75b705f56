/*
 * Keeps each file's bytes in a shared buffer under its path, with directories, read-only marks and
 * held locks in sets beside it. Opening checks the path and the mark, then hands out a handle that
 * either shares the stored buffer or, in Write mode, fills a new one that is stored under the name
 * at close. Because handles hold the buffer and not the map entry, renaming, removing or replacing
 * a name never pulls bytes from under an open handle. Paths are compared as exact strings, so
 * callers must pass them already normalised.
 */
#include "io/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "io/dos_error.h"

namespace listomat {

namespace {

// "C:\FILES\SFFILES.BBS" -> "C:\FILES"; "C:\SFFILES.BBS" -> "C:\".
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('\\');
  // An empty parent is never a directory here, so a path without a backslash ends as PathNotFound
  // in check_parent.
  if (slash == std::string::npos) return {};
  // A root keeps its backslash because dirs_ stores it that way: for "C:\A.TXT" the slash is at 2,
  // and the first three characters give "C:\".
  if (slash <= 2) return path.substr(0, 3);
  return path.substr(0, slash);
}

char drive_of(const std::string& path) { return path.empty() ? '\0' : path[0]; }

}  // namespace

// An open file of the memory file system. A file opened for writing collects
// its bytes in a private buffer that takes the name only at close(); every
// other mode works on the file's own bytes, shared with the file system, so a
// file removed or replaced while open keeps its bytes for this handle.
class MemoryFile : public File {
 public:
  // `bytes` must not be null: Append reads its size at once, and the other methods use it
  // unchecked.
  MemoryFile(MemoryFileSystem& fs, std::string path, OpenMode mode,
             std::shared_ptr<std::string> bytes, bool writable)
      : fs_(fs), path_(std::move(path)), mode_(mode), bytes_(std::move(bytes)),
        writable_(writable) {
    if (mode_ == OpenMode::Append) pos_ = bytes_->size();
  }

  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t got = read_at(pos_, buf, n);
    pos_ += got;
    return got;
  }

  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    check_open();
    if (pos >= bytes_->size()) return 0;
    // The test above makes the subtraction safe from wrapping; a read near the end comes back
    // short, so 10 bytes asked for at position 7 of a 9-byte file give 2.
    const std::size_t got = std::min<std::uint64_t>(n, bytes_->size() - pos);
    std::memcpy(buf, bytes_->data() + pos, got);
    return got;
  }

  void write(const char* buf, std::size_t n) override {
    check_writable();
    // Writing past the end fills the gap with NULs: with 3 bytes held, 2 bytes written at position
    // 5 make the size 7, and bytes 3 and 4 are zero.
    if (bytes_->size() < pos_ + n) bytes_->resize(pos_ + n, '\0');
    std::memcpy(bytes_->data() + pos_, buf, n);
    pos_ += n;
  }

  std::uint64_t size() override {
    check_open();
    return bytes_->size();
  }

  void seek(std::uint64_t pos) override {
    check_open();
    // Any position is accepted; past the end, a read gives 0 bytes and only a write makes the file
    // grow.
    pos_ = pos;
  }

  // Lengthens as well as shortens, padding with NULs, and leaves the position where it was.
  void truncate(std::uint64_t length) override {
    check_writable();
    bytes_->resize(length, '\0');
  }

  void close() override {
    check_open();
    // Marked closed before the parent check, so a close that throws PathNotFound still ends the
    // handle and leaves the stored file as it was.
    open_ = false;
    if (mode_ == OpenMode::Write) {
      fs_.check_parent(path_);
      fs_.files_[path_] = std::move(bytes_);
    }
  }

  void sync() override { check_open(); }

  // In Write mode the private buffer never reaches the name, so the earlier file stays; in the
  // other modes, bytes already written remain in the file.
  void abandon() noexcept override { open_ = false; }

 private:
  void check_open() const {
    if (!open_) throw std::logic_error("memory file used after close: " + path_);
  }
  void check_writable() const {
    check_open();
    if (!writable_) throw DosError(DosFailure::AccessError);
  }

  // A reference, so the file system must outlive a handle that is closed in Write mode.
  MemoryFileSystem& fs_;
  std::string path_;
  OpenMode mode_;
  // Null after a Write-mode close has moved it away; check_open keeps later calls from reaching
  // it.
  std::shared_ptr<std::string> bytes_;
  bool writable_;
  bool open_ = true;
  std::uint64_t pos_ = 0;
};

MemoryFileSystem::MemoryFileSystem(std::string drives) {
  for (char d : drives) dirs_.insert(std::string{d, ':', '\\'});
}

void MemoryFileSystem::check_parent(const std::string& path) const {
  if (dirs_.count(parent_of(path)) == 0) throw DosError(DosFailure::PathNotFound);
}

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  check_parent(path);
  if (dirs_.count(path) != 0) throw DosError(DosFailure::AccessError);
  const auto found = files_.find(path);
  const bool read_only = read_only_.count(path) != 0;
  switch (mode) {
    case OpenMode::Read:
      if (found == files_.end()) throw DosError(DosFailure::FileNotFound);
      return std::make_unique<MemoryFile>(*this, path, mode, found->second, false);
    case OpenMode::Write:
      if (read_only) throw DosError(DosFailure::AccessError);
      return std::make_unique<MemoryFile>(*this, path, mode, std::make_shared<std::string>(),
                                          true);
    case OpenMode::Scratch: {
      if (read_only) throw DosError(DosFailure::AccessError);
      auto& bytes = files_[path];
      // A new buffer, not a cleared one, so handles already open on the old bytes keep them.
      // Unlike Write, the name is emptied at once.
      bytes = std::make_shared<std::string>();
      return std::make_unique<MemoryFile>(*this, path, mode, bytes, true);
    }
    case OpenMode::Append:
    case OpenMode::Record: {
      if (mode == OpenMode::Append && read_only) throw DosError(DosFailure::AccessError);
      auto& bytes = files_[path];
      // The lookup above adds a null entry for a new name, which must get a buffer before a handle
      // or get() uses it.
      if (!bytes) bytes = std::make_shared<std::string>();
      // Record opens a read-only file all the same, and the failure comes at the first write or
      // truncate.
      return std::make_unique<MemoryFile>(*this, path, mode, bytes, !read_only);
    }
  }
  throw std::logic_error("unknown open mode");
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (drive_of(from) != drive_of(to)) throw DosError(DosFailure::RenameAcrossDisks);
  check_parent(from);
  check_parent(to);
  const auto found = files_.find(from);
  if (found == files_.end()) throw DosError(DosFailure::FileNotFound);
  // Renaming a file to its own name also ends here, as the target exists.
  if (files_.count(to) != 0 || dirs_.count(to) != 0) {
    throw DosError(DosFailure::FileAlreadyExists);
  }
  // The buffer itself moves, so handles sharing it go on working on the file under its new name.
  auto bytes = std::move(found->second);
  files_.erase(found);
  files_[to] = std::move(bytes);
  if (read_only_.erase(from) != 0) read_only_.insert(to);
}

void MemoryFileSystem::remove(const std::string& path) {
  check_parent(path);
  if (files_.erase(path) == 0) throw DosError(DosFailure::FileNotFound);
  // The mark goes with the file, or a new file of the same name would start read-only.
  read_only_.erase(path);
}

void MemoryFileSystem::link(const std::string& from, const std::string& to) {
  check_parent(from);
  check_parent(to);
  const auto found = files_.find(from);
  if (found == files_.end()) throw DosError(DosFailure::FileNotFound);
  if (dirs_.count(to) != 0) throw DosError(DosFailure::AccessError);
  // Tested after the lookup, so linking a missing file to itself still fails.
  if (from == to) return;
  // A copy rather than a shared buffer: a later write to one through Record or
  // Append mode must not show in the other, as with a copy on the host.
  files_[to] = std::make_shared<std::string>(*found->second);
  // The target takes the source's mark either way, losing one left from a file it replaces.
  if (read_only_.count(from) != 0) {
    read_only_.insert(to);
  } else {
    read_only_.erase(to);
  }
}

bool MemoryFileSystem::exists(const std::string& path) {
  if (dirs_.count(path) != 0) return true;
  // A path in a missing directory throws PathNotFound instead of giving false.
  check_parent(path);
  return files_.count(path) != 0;
}

void MemoryFileSystem::add_directory(const std::string& path) {
  if (path.size() > 3) check_parent(path);  // a drive root needs no parent
  dirs_.insert(path);
}

void MemoryFileSystem::put(const std::string& path, std::string bytes) {
  check_parent(path);
  // Replaces the buffer without looking at the read-only mark; open handles keep the old bytes.
  files_[path] = std::make_shared<std::string>(std::move(bytes));
}

std::string MemoryFileSystem::get(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) throw DosError(DosFailure::FileNotFound);
  return *found->second;
}

// The mark belongs to the path, which need not exist yet. Handles already open keep the write
// permission they were given.
void MemoryFileSystem::set_read_only(const std::string& path, bool read_only) {
  if (read_only) {
    read_only_.insert(path);
  } else {
    read_only_.erase(path);
  }
}

std::set<std::string> MemoryFileSystem::files() const {
  std::set<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.insert(path);
  return paths;
}

namespace {

// Holds a path in the shared set for as long as the object lives. Sharing ownership of the set
// lets a lock be released even after the file system is gone.
class MemoryLock : public Lock {
 public:
  MemoryLock(std::shared_ptr<std::set<std::string>> held, std::string path)
      : held_(std::move(held)), path_(std::move(path)) {}
  ~MemoryLock() override { held_->erase(path_); }

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Lock> MemoryFileSystem::lock(const std::string& path) {
  if (!exists(path)) throw DosError(DosFailure::FileNotFound);
  // The insert both tests and takes the lock: a path already in the set is held by another lock,
  // and is refused at once without waiting.
  if (!locked_->insert(path).second) throw DosError(DosFailure::PermissionDenied);
  return std::make_unique<MemoryLock>(locked_, path);
}

}  // namespace listomat

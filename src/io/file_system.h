// The one seam through which every file operation of the run passes. Paths
// here are already normalised absolute DOS paths ("C:\FILES\SFFILES.BBS"); the
// channel layer normalises them first. The real implementation maps DOS drives
// onto host directories; tests use an in-memory one or wrap either in one that
// fails or stops at a chosen operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace listomat {

enum class OpenMode {
  Read,    // missing file: "File not found"
  Write,   // created or replaced; the new contents take the name at close()
  Append,  // created when missing; written at the end
  Record,  // created (empty) when missing; read and written in place
  // The run's own temporary files (chunks, re-pass): created or emptied and
  // written in place, never flushed to disk. A run cut short removes them.
  Scratch,
};

// An open file. Failures are thrown as DosError.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; returns 0 at the end.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  // Reads up to n bytes at a position without moving the current one.
  virtual std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) = 0;
  virtual void write(const char* buf, std::size_t n) = 0;
  virtual std::uint64_t size() = 0;
  virtual void seek(std::uint64_t pos) = 0;
  virtual void truncate(std::uint64_t length) = 0;
  // Puts what was written so far on disk without closing (record access).
  virtual void sync() = 0;
  // Finishes the file: flushed to disk, and a file opened for writing is moved
  // over its own name only now, so no half-written file is ever found under it.
  virtual void close() = 0;
  // Drops the file without finishing it: a file opened for writing leaves its
  // name as it was before the opening. Never fails.
  virtual void abandon() noexcept = 0;
};

// A lock held on a file or directory until this object goes. Locks are
// advisory: they keep two runs apart, never a reader out.
class Lock {
 public:
  virtual ~Lock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  // Fails with "File already exists" when `to` exists, "File not found" when
  // `from` is missing, "Rename across disks" between drives.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Fails with "File not found" when the file is missing.
  virtual void remove(const std::string& path) = 0;
  // Makes `to` hold exactly what `from` holds, replacing `to` in one step (a
  // hard link where the host allows it, so it needs no free space).
  virtual void link(const std::string& from, const std::string& to) = 0;
  virtual bool exists(const std::string& path) = 0;
  // Locks an existing file or directory for as long as the returned object
  // lives; "Permission denied" when another run holds it.
  virtual std::unique_ptr<Lock> lock(const std::string& path) = 0;
};

}  // namespace listomat

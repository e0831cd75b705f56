// The file system the run really uses: DOS drives mapped onto host
// directories. A DOS path is found on the host component by component, letters
// matched without regard to case, so a board copied from a DOS machine works
// as it lies on disk. Files are written so that a stop or a crash at any
// moment leaves every DOS name holding either its old or its new bytes: a file
// opened for writing takes its name only at close(), after it is on disk.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "io/dos_path.h"
#include "io/file_system.h"

namespace listomat {

// DOS drive letters A to Z, each mapped onto a host directory.
class DriveMap {
 public:
  // Maps `letter` (either case) onto `host_dir`, which must be a directory;
  // its real path is kept. Throws std::invalid_argument otherwise.
  void add(char letter, const std::string& host_dir);
  bool contains(char letter) const;
  // The real host directory of a mapped drive; throws std::out_of_range.
  const std::string& host_of(char letter) const;
  // The lowest mapped letter; throws std::logic_error when none is mapped.
  char lowest() const;
  bool empty() const { return drives_.empty(); }
  const std::map<char, std::string>& drives() const { return drives_; }

 private:
  std::map<char, std::string> drives_;
};

// The DOS current directory that matches the host's current directory: the
// drive whose directory holds it (the deepest such mapping) and the path below
// that, upper-cased; outside every mapped drive, the root of the lowest one.
// Throws std::invalid_argument when a host directory on the way below the
// drive has no valid 8.3 name, so DOS could not be there.
DosCwd dos_cwd_for(const DriveMap& drives, const std::string& host_cwd);

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(DriveMap drives);

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  void rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  void link(const std::string& from, const std::string& to) override;
  bool exists(const std::string& path) override;
  std::unique_ptr<Lock> lock(const std::string& path) override;

  // Where a DOS path lies on the host: its directory and the host name of
  // its last component (the existing entry's spelling, or the upper-case DOS
  // name when there is none). Throws "Path not found" for an unmapped drive or
  // a missing directory on the way.
  struct Location {
    std::string dir;    // host directory holding the entry
    std::string name;   // host name of the entry; empty for a drive root
    bool found = false; // an entry of that name exists
    std::string host_path() const;
  };
  Location locate(const std::string& path) const;

  const DriveMap& drives() const { return drives_; }

 private:
  DriveMap drives_;
};

}  // namespace listomat

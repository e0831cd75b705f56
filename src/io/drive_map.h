// The DOS drives of the run, each mapped onto a host directory, and the DOS
// current directory that the host's current directory stands for.
#pragma once

#include <map>
#include <string>

#include "io/dos_path.h"

namespace listomat {

// DOS drive letters A to Z, each mapped onto a host directory.
class DriveMap {
 public:
  // Maps `letter` (either case) onto `host_dir`. A directory is kept by its
  // real path. A name with nothing under it (a CD-ROM not mounted) is a
  // drive with nothing on it, kept where the directory would lie: its files
  // are not found, a directory below it is a path not found, and once the
  // directory is there its files are found. Throws std::invalid_argument
  // for a name that is there and no directory, or cannot be looked at.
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

}  // namespace listomat

// Re-sorted areas whose directories are one directory as the host knows it
// (one device and inode, whatever path leads there). The night sorts such a
// directory's listing once for each of them: the later area makes
// FILE_LST.OLD anew of the listing the earlier one sorted, so no backup
// keeps the listing from before the night, and the master list holds the
// area's entries once for each. The night goes on as ever; the check and the night's log warn.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/channels.h"
#include "run/configuration.h"

namespace listomat {

struct SharedDirectory {
  long first = 0;         // the first re-sorted area in the directory
  long area = 0;          // a later one in it
  std::string directory;  // the later area's directory, as its record gives it
};

// The re-sorted areas met one after another, each with its directory as the
// host knows it (looked up here when the caller has not): those whose
// directory an earlier one has. An area whose directory cannot be looked
// at is left to its turn.
class SharedDirectories {
 public:
  explicit SharedDirectories(Channels& ch) : ch_(ch) {}
  void saw(long area, const std::string& directory, std::optional<FileId> found);
  std::vector<SharedDirectory> found() const { return shared_; }

 private:
  Channels& ch_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, long> first_in_;  // by device and inode
  std::vector<SharedDirectory> shared_;
};

// Each re-sorted area of the area file (open on its channel) whose directory
// an earlier re-sorted area has, in area order.
std::vector<SharedDirectory> areas_sharing_directories(Channels& ch, const Configuration& config,
                                                       long area_count);

// What the operator is told of one such area, where the backup policy lets
// old backups go (under NO the second backup stops the night instead).
std::string shared_directory_warning(const SharedDirectory& shared);

}  // namespace listomat

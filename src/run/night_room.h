// The room a night takes on the host's file systems, as a check of the
// board adds it up: each new listing, written whole beside the old one; the
// chunk files of the largest listing sorted in two; the master list,
// written whole under a hidden name beside last night's. A new listing
// whose area has last night's FILE_LST.OLD gives that room back once its
// area is done, so of those only the areas in flight at once count; one
// whose area has none stays beside the backup the night makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace listomat {

// The bytes free in a directory's file system (as df shows them, Avail),
// and which file system it is.
struct Room {
  std::uint64_t free = 0;
  std::uint64_t file_system = 0;
};
// The room of a DOS directory ("C:\FILES"); nothing when it cannot be told.
using RoomOf = std::function<std::optional<Room>(const std::string& directory)>;

class NightRoom {
 public:
  // A new listing of `bytes` in `directory`; `replaces_backup`: last
  // night's FILE_LST.OLD is there.
  void new_listing(const std::string& directory, std::uint64_t bytes, bool replaces_backup);
  void chunk_files(const std::string& directory, std::uint64_t bytes);
  void master_list(const std::string& directory, std::uint64_t bytes);

  // A file system with less room than the night takes there.
  struct Shortfall {
    std::string directory;  // the first of its directories the night writes in
    std::uint64_t free = 0;
    std::uint64_t needed = 0;
    std::string what;  // "2 new listings, the master list"
  };
  // Each such file system, in the order its first directory was met, with
  // at most `in_flight` areas' new listings written at once.
  std::vector<Shortfall> shortfalls(const RoomOf& room_of, int in_flight) const;

 private:
  enum class Kind { Staying, Replacing, Chunks, Master };
  struct Written {
    std::string directory;
    std::uint64_t bytes = 0;
    Kind kind = Kind::Staying;
  };
  std::vector<Written> written_;
};

}  // namespace listomat

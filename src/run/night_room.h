// The room a night takes on the host's file systems, as a check of the
// board adds it up, in the night's own order: the in-progress record; for
// each re-sorted area the chunk files of a listing sorted in two (removed
// once merged) and the new listing, written whole beside the old one,
// which gives back last night's FILE_LST.OLD once it has the name; and the
// master list, written under a hidden name beside last night's and growing
// area by area as its channel's buffer fills. Each file takes whole blocks
// of its file system.
//
// One area at a time, as the night works when no area is prepared ahead,
// that is the least the night needs: where it finds no room the night
// fails. With areas in flight the night may need more: the new listings of
// the areas prepared ahead wait beside each other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace listomat {

// The bytes free in a directory's file system (as df shows them, Avail),
// which file system it is, and the size of its blocks.
struct Room {
  std::uint64_t free = 0;
  std::uint64_t file_system = 0;
  std::uint64_t block = 1;
};
// The room of a DOS directory ("C:\FILES"); nothing when it cannot be told.
using RoomOf = std::function<std::optional<Room>(const std::string& directory)>;

class NightRoom {
 public:
  // Without `room_of` nothing is ever short.
  explicit NightRoom(RoomOf room_of = {});
  ~NightRoom();
  NightRoom(const NightRoom&) = delete;
  NightRoom& operator=(const NightRoom&) = delete;

  // A file that finds no room: the first on its file system.
  struct Shortfall {
    std::string directory;  // the first of the file system's directories the night writes in
    std::string file;       // the DOS path of the file being written
    std::uint64_t free = 0;
    std::uint64_t needed = 0;  // what the night has written there by then
    std::string what;          // "2 new listings, the master list"
  };

  // Each call is a step of the night, in order, and gives the file that
  // finds no room in it, if any (once for each file system).
  std::optional<Shortfall> record(const std::string& path, std::uint64_t bytes);
  // A new listing of `bytes` (`path` is the listing's), after the chunk
  // files that come and go when it is sorted in two; once it has the name,
  // the listing as it was replaces last night's FILE_LST.OLD, giving back
  // its `backup_bytes`.
  struct Chunks {
    std::string first;        // the first chunk file, in the base directory
    std::uint64_t bytes = 0;  // both hold; 0: the listing is sorted in one piece
  };
  std::optional<Shortfall> new_listing(const std::string& path, std::uint64_t bytes,
                                       std::optional<std::uint64_t> backup_bytes,
                                       const Chunks& chunks);
  // The master list's text of an area (its title and header at its start):
  // it reaches the disk as the channel's buffer lets it go, the rest when
  // the master list is closed at the end.
  std::optional<Shortfall> master_list(const std::string& path, std::uint64_t bytes);
  std::optional<Shortfall> master_list_closed(const std::string& path);

  // The file systems that have room for the night one area at a time but
  // not with `in_flight` areas' new listings waiting at once, in the order
  // their first directory was met.
  std::vector<Shortfall> in_flight_shortfalls(int in_flight) const;

 private:
  struct Taken;
  Taken* taken(const std::string& directory);
  std::optional<Shortfall> grow(Taken& t, const std::string& file, std::uint64_t bytes);

  struct Master {
    std::uint64_t written = 0;  // on the disk
    std::uint64_t waiting = 0;  // in the channel's buffer
  };
  std::optional<Shortfall> flush_master(Taken& t, const std::string& path, Master& m,
                                        std::uint64_t more);

  RoomOf room_of_;
  std::map<std::string, std::optional<Room>> rooms_;  // by directory, each asked once
  std::map<std::uint64_t, std::unique_ptr<Taken>> taken_;  // by file system
  std::vector<std::uint64_t> order_;
  std::map<std::string, Master> master_;  // by the master list's path
};

}  // namespace listomat

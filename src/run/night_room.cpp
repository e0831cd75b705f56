#include "run/night_room.h"

#include <algorithm>
#include <functional>
#include <map>

namespace listomat {

namespace {

// What the night takes on one file system.
struct Taken {
  std::string directory;
  std::uint64_t free = 0;
  long listings = 0;
  std::uint64_t staying = 0;               // new listings beside the backups the night makes
  std::vector<std::uint64_t> replacing;    // new listings beside last night's backups
  std::uint64_t chunks = 0;
  std::uint64_t master = 0;

  std::uint64_t needed(int in_flight) {
    const auto count =
        std::min(replacing.size(), static_cast<std::size_t>(std::max(in_flight, 1)));
    std::partial_sort(replacing.begin(), replacing.begin() + static_cast<long>(count),
                      replacing.end(), std::greater<>());
    std::uint64_t bytes = staying + chunks + master;
    for (std::size_t k = 0; k < count; ++k) bytes += replacing[k];
    return bytes;
  }

  std::string what() const {
    std::string text;
    const auto add = [&text](const std::string& part) {
      text += (text.empty() ? "" : ", ") + part;
    };
    if (listings > 0) {
      add(std::to_string(listings) + (listings == 1 ? " new listing" : " new listings"));
    }
    if (chunks > 0) add("the chunk files");
    if (master > 0) add("the master list");
    return text;
  }
};

}  // namespace

void NightRoom::new_listing(const std::string& directory, std::uint64_t bytes,
                            bool replaces_backup) {
  written_.push_back({directory, bytes, replaces_backup ? Kind::Replacing : Kind::Staying});
}

void NightRoom::chunk_files(const std::string& directory, std::uint64_t bytes) {
  written_.push_back({directory, bytes, Kind::Chunks});
}

void NightRoom::master_list(const std::string& directory, std::uint64_t bytes) {
  written_.push_back({directory, bytes, Kind::Master});
}

std::vector<NightRoom::Shortfall> NightRoom::shortfalls(const RoomOf& room_of,
                                                        int in_flight) const {
  std::map<std::string, std::optional<Room>> rooms;  // by directory, each asked once
  std::map<std::uint64_t, Taken> taken;               // by file system
  std::vector<std::uint64_t> order;
  for (const Written& w : written_) {
    const auto known = rooms.find(w.directory);
    const std::optional<Room> room =
        known != rooms.end() ? known->second : (rooms[w.directory] = room_of(w.directory));
    if (!room) continue;
    const auto [at, fresh] = taken.try_emplace(room->file_system);
    Taken& t = at->second;
    if (fresh) {
      t.directory = w.directory;
      t.free = room->free;
      order.push_back(room->file_system);
    }
    switch (w.kind) {
      case Kind::Staying:
        t.staying += w.bytes;
        ++t.listings;
        break;
      case Kind::Replacing:
        t.replacing.push_back(w.bytes);
        ++t.listings;
        break;
      case Kind::Chunks:
        t.chunks = std::max(t.chunks, w.bytes);
        break;
      case Kind::Master:
        t.master += w.bytes;
        break;
    }
  }
  std::vector<Shortfall> short_of;
  for (const std::uint64_t file_system : order) {
    Taken& t = taken.at(file_system);
    const std::uint64_t needed = t.needed(in_flight);
    if (t.free < needed) short_of.push_back({t.directory, t.free, needed, t.what()});
  }
  return short_of;
}

}  // namespace listomat

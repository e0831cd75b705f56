#include "run/night_room.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "io/channels.h"
#include "io/file_system.h"

namespace listomat {

// What the night takes on one file system.
struct NightRoom::Taken {
  std::string directory;
  Room room;
  std::uint64_t used = 0;   // one area at a time, as the night goes
  bool short_of = false;    // a file found no room here
  long listings = 0;
  std::uint64_t staying = 0;             // new listings beside the backups the night makes
  std::vector<std::uint64_t> replacing;  // new listings beside last night's backups
  std::uint64_t chunks = 0;
  std::uint64_t master = 0;
  std::uint64_t record = 0;

  std::uint64_t blocks(std::uint64_t bytes) const {
    const std::uint64_t block = std::max<std::uint64_t>(room.block, 1);
    return (bytes + block - 1) / block * block;
  }

  // With `in_flight` areas' new listings written at once.
  std::uint64_t needed(int in_flight) const {
    std::vector<std::uint64_t> largest = replacing;
    const auto count =
        std::min(largest.size(), static_cast<std::size_t>(std::max(in_flight, 1)));
    std::partial_sort(largest.begin(), largest.begin() + static_cast<long>(count),
                      largest.end(), std::greater<>());
    std::uint64_t bytes = record + staying + chunks + master;
    for (std::size_t k = 0; k < count; ++k) bytes += largest[k];
    return bytes;
  }

  std::string what() const {
    std::string text;
    const auto add = [&text](const std::string& part) {
      text += (text.empty() ? "" : ", ") + part;
    };
    if (record > 0) add("the in-progress record");
    if (listings > 0) {
      add(std::to_string(listings) + (listings == 1 ? " new listing" : " new listings"));
    }
    if (chunks > 0) add("the chunk files");
    if (master > 0) add("the master list");
    return text;
  }
};

NightRoom::NightRoom(RoomOf room_of) : room_of_(std::move(room_of)) {}

NightRoom::~NightRoom() = default;

NightRoom::Taken* NightRoom::taken(const std::string& directory) {
  if (!room_of_) return nullptr;
  const auto known = rooms_.find(directory);
  const std::optional<Room> room =
      known != rooms_.end() ? known->second : (rooms_[directory] = room_of_(directory));
  if (!room) return nullptr;
  auto& t = taken_[room->file_system];
  if (!t) {
    t = std::make_unique<Taken>();
    t->directory = directory;
    t->room = *room;
    order_.push_back(room->file_system);
  }
  return t.get();
}

std::optional<NightRoom::Shortfall> NightRoom::grow(Taken& t, const std::string& file,
                                                    std::uint64_t bytes) {
  t.used += bytes;
  if (t.used <= t.room.free || t.short_of) return std::nullopt;
  t.short_of = true;
  return Shortfall{t.directory, file, t.room.free, t.used, t.what()};
}

std::optional<NightRoom::Shortfall> NightRoom::record(const std::string& path,
                                                      std::uint64_t bytes) {
  Taken* t = taken(directory_of(path));
  if (!t) return std::nullopt;
  t->record += bytes;
  return grow(*t, path, t->blocks(bytes));
}

std::optional<NightRoom::Shortfall> NightRoom::new_listing(
    const std::string& path, std::uint64_t bytes, std::optional<std::uint64_t> backup_bytes,
    const Chunks& chunks) {
  std::optional<Shortfall> short_of;
  // The chunk files, about half the entries each, go once they are merged,
  // before the new listing is written.
  if (Taken* c = chunks.bytes > 0 ? taken(directory_of(chunks.first)) : nullptr) {
    const std::uint64_t chunk_blocks =
        c->blocks(chunks.bytes / 2) + c->blocks(chunks.bytes - chunks.bytes / 2);
    c->chunks = std::max(c->chunks, chunks.bytes);
    short_of = grow(*c, chunks.first, chunk_blocks);
    c->used -= std::min(c->used, chunk_blocks);
  }
  Taken* t = taken(directory_of(path));
  if (!t) return short_of;
  ++t->listings;
  if (backup_bytes) {
    t->replacing.push_back(bytes);
  } else {
    t->staying += bytes;
  }
  if (auto s = grow(*t, path, t->blocks(bytes)); s && !short_of) short_of = s;
  // The listing as it was then becomes the backup, and last night's goes.
  if (backup_bytes) t->used -= std::min(t->used, t->blocks(*backup_bytes));
  return short_of;
}

std::optional<NightRoom::Shortfall> NightRoom::master_list(const std::string& path,
                                                           std::uint64_t bytes) {
  Taken* t = taken(directory_of(path));
  if (!t) return std::nullopt;
  t->master += bytes;
  Master& m = master_[path];
  // A text of a buffer or more goes to the file at once, after what waits;
  // a smaller one waits in the buffer until it fills.
  if (bytes < Channels::kBufferSize) {
    m.waiting += bytes;
    if (m.waiting < Channels::kBufferSize) return std::nullopt;
    bytes = 0;
  }
  return flush_master(*t, path, m, bytes);
}

std::optional<NightRoom::Shortfall> NightRoom::master_list_closed(const std::string& path) {
  Taken* t = taken(directory_of(path));
  if (!t) return std::nullopt;
  return flush_master(*t, path, master_[path], 0);
}

std::optional<NightRoom::Shortfall> NightRoom::flush_master(Taken& t, const std::string& path,
                                                            Master& m, std::uint64_t more) {
  const std::uint64_t before = t.blocks(m.written);
  m.written += m.waiting + more;
  m.waiting = 0;
  return grow(t, path, t.blocks(m.written) - before);
}

std::vector<NightRoom::Shortfall> NightRoom::in_flight_shortfalls(int in_flight) const {
  std::vector<Shortfall> short_of;
  if (in_flight <= 1) return short_of;  // one area at a time: said as it went
  for (const std::uint64_t file_system : order_) {
    const Taken& t = *taken_.at(file_system);
    const std::uint64_t needed = t.needed(in_flight);
    if (!t.short_of && t.room.free < needed) {
      short_of.push_back({t.directory, t.directory, t.room.free, needed, t.what()});
    }
  }
  return short_of;
}

}  // namespace listomat

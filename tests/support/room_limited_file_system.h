// A file system for tests with the room of a small disk: the files of the
// memory file system it wraps may hold at most a given number of bytes, and
// a write that would take them past it fails with "Disk full", writing
// nothing. Every other operation passes through as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/file_system.h"
#include "support/memory_file_system.h"
#include "support/passing_file_system.h"

namespace listomat {

class RoomLimitedFileSystem : public PassingFileSystem {
 public:
  RoomLimitedFileSystem(MemoryFileSystem& inner, std::uint64_t room)
      : PassingFileSystem(inner), memory_(inner), room_(room) {}

  // The bytes the files hold now, and what is left of the room.
  std::uint64_t used() const;
  std::uint64_t free() const { return room_ - std::min(room_, used()); }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;

 private:
  MemoryFileSystem& memory_;
  std::uint64_t room_;
};

}  // namespace listomat

// A file system for tests with the room of a small disk: the files of the
// memory file system it wraps may hold at most a given number of bytes, and
// a write that would take them past it fails with "Disk full", writing
// nothing. Every other operation passes through as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/file_system.h"
#include "support/memory_file_system.h"

namespace listomat {

class RoomLimitedFileSystem : public FileSystem {
 public:
  RoomLimitedFileSystem(MemoryFileSystem& inner, std::uint64_t room) : inner_(inner), room_(room) {}

  // The bytes the files hold now, and what is left of the room.
  std::uint64_t used() const;
  std::uint64_t free() const { return room_ - std::min(room_, used()); }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  using FileSystem::remove;
  using FileSystem::rename;
  void rename(const std::string& from, const std::string& to, Replace replace,
              const RenameVet& vet) override {
    inner_.rename(from, to, replace, vet);
  }
  void remove(const std::string& path, const RemoveVet& vet) override { inner_.remove(path, vet); }
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override {
    return inner_.exchange(a, b, vet);
  }
  void link(const std::string& from, const std::string& to) override { inner_.link(from, to); }
  void sync_directory(const std::string& directory) override { inner_.sync_directory(directory); }
  FileInfo stat(const std::string& path) override { return inner_.stat(path); }
  std::unique_ptr<Lock> lock(const std::string& path) override { return inner_.lock(path); }
  std::vector<DirectoryEntry> list(const std::string& directory) override {
    return inner_.list(directory);
  }
  bool replaces_open_files(const std::string& path) override {
    return inner_.replaces_open_files(path);
  }

 private:
  friend class RoomLimitedFile;
  MemoryFileSystem& inner_;
  std::uint64_t room_;
};

}  // namespace listomat

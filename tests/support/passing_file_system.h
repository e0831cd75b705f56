// A file system for tests that passes every operation to another, and a file
// that does the same: the base of a double that changes a few operations and
// lets the rest through as they are.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/file_system.h"

namespace listomat {

// Forwards each file and file system call unchanged to a wrapped object, so that a test double
// overrides just the operations it wants to alter. PassingFile owns the file it wraps, while
// PassingFileSystem borrows its file system. The two are not tied together: open() hands back the
// inner file system's file bare, so a double that changes reads or writes must also override
// open() and wrap the result.
class PassingFile : public File {
 public:
  // `inner` must not be null, since every operation dereferences it unchecked.
  explicit PassingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  std::size_t read(char* buf, std::size_t n) override { return inner_->read(buf, n); }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return inner_->read_at(pos, buf, n);
  }
  void write(const char* buf, std::size_t n) override { inner_->write(buf, n); }
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    inner_->write_at(pos, buf, n);
  }
  std::uint64_t size() override { return inner_->size(); }
  void seek(std::uint64_t pos) override { inner_->seek(pos); }
  void truncate(std::uint64_t length) override { inner_->truncate(length); }
  void sync() override { inner_->sync(); }
  void sync_data() override { inner_->sync_data(); }
  FileId id() override { return inner_->id(); }
  void take_attributes(const FileInfo& like) override { inner_->take_attributes(like); }
  void close() override { inner_->close(); }

 protected:
  // Calls made through this reach the wrapped file directly and skip the overrides of the derived
  // class.
  File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

class PassingFileSystem : public FileSystem {
 public:
  explicit PassingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    return inner_.open(path, mode);
  }
  using FileSystem::remove;
  using FileSystem::rename;
  // Overriding one overload hides the base's others of that name; the using lines above keep them
  // callable on this type.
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

 protected:
  FileSystem& inner() { return inner_; }

 private:
  // Not owned: the wrapped file system must outlive this object.
  FileSystem& inner_;
};

}  // namespace listomat

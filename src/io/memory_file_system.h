// A file system held in memory, for tests: files and directories by their
// normalised DOS paths. It keeps the same rules as the host one (write mode
// replaces at close, rename refuses an existing target, missing directories
// give "Path not found"), so the program cannot tell them apart.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "io/file_system.h"

namespace listomat {

class MemoryFileSystem : public FileSystem {
 public:
  // Drive roots "C:\" and so on exist from the start for the drives named.
  explicit MemoryFileSystem(std::string drives = "C");

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  void rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  void link(const std::string& from, const std::string& to) override;
  bool exists(const std::string& path) override;
  std::unique_ptr<Lock> lock(const std::string& path) override;

  // Test helpers, by normalised DOS path.
  void add_directory(const std::string& path);
  void put(const std::string& path, std::string bytes);
  std::string get(const std::string& path) const;
  bool has(const std::string& path) const { return files_.count(path) != 0; }
  void set_read_only(const std::string& path, bool read_only = true);
  // Every file path, in order.
  std::set<std::string> files() const;

 private:
  friend class MemoryFile;
  void check_parent(const std::string& path) const;

  std::set<std::string> dirs_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> read_only_;
  std::shared_ptr<std::set<std::string>> locked_ = std::make_shared<std::set<std::string>>();
};

}  // namespace listomat

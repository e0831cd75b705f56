// The file system a check of the board works through: it passes on what
// reads (looking at a name, opening a file for reading, taking a lock) and
// refuses everything that would change the board, so nothing a check does
// can create, write, rename or remove a file. A file opened for its records
// is opened for reading only.
#pragma once

#include <memory>
#include <string>

#include "io/file_system.h"

namespace listomat {

class ReadOnlyFileSystem : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& board) : board_(board) {}

  // Read and Record open the file for reading; Append and Create are refused.
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  using FileSystem::remove;
  using FileSystem::rename;
  // Each of these is refused with std::logic_error: a check that came to
  // one has a fault of its own, which must not reach the board.
  void rename(const std::string& from, const std::string& to, Replace replace,
              const RenameVet& vet) override;
  void remove(const std::string& path, const RemoveVet& vet) override;
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override;
  void link(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override;
  FileInfo stat(const std::string& path) override { return board_.stat(path); }
  std::unique_ptr<Lock> lock(const std::string& path) override { return board_.lock(path); }

 private:
  FileSystem& board_;
};

}  // namespace listomat

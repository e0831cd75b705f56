// The file system the run really uses: DOS drives mapped onto host
// directories (see host_names.h for how a DOS path finds its host name). It
// makes each operation as asked and nothing besides: no flush that was not
// asked for, no temporary of its own. Every file it opens must be a regular
// file, and opening never blocks, whatever lies under a name.
#pragma once

#include <memory>
#include <string>

#include "io/drive_map.h"
#include "io/file_system.h"
#include "io/host_names.h"

namespace listomat {

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(DriveMap drives) : names_(std::move(drives)) {}

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  using FileSystem::remove;
  using FileSystem::rename;
  void rename(const std::string& from, const std::string& to, Replace replace,
              const RenameVet& vet) override;
  void remove(const std::string& path, const RemoveVet& vet) override;
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override;
  void link(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override;
  FileInfo stat(const std::string& path) override;
  std::unique_ptr<Lock> lock(const std::string& path) override;
  // tmpfs, ext2 to ext4, XFS and Btrfs.
  bool replaces_open_files(const std::string& path) override;

  // Where a DOS path lies on the host.
  HostNames::Location locate(const std::string& path) { return names_.locate(path); }
  const DriveMap& drives() const { return names_.drives(); }

 private:
  FileInfo info_of(const HostNames::Location& at);

  HostNames names_;
};

}  // namespace listomat

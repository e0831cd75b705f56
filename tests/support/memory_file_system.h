// A file system held in memory, for tests, that also knows what a power cut
// would leave. Files are numbered host files reached by normalised DOS paths;
// a hard link gives one file a second name. It keeps the same rules as the
// host one (rename refuses an existing target when asked to, missing
// directories give "Path not found", a new file is refused over any existing
// name), so the program cannot tell them apart.
//
// Like a disk, it keeps apart what the run sees and what is on disk: a file's
// bytes reach the disk only when the file is flushed, and a change of names
// (creating, renaming, linking, removing) only when its directory is flushed.
// cut_power() stops the disk at that moment; restore_power() then keeps of the
// unflushed changes what the caller chooses, so a test can make the worst
// that a host may make of a crash and run the board again on it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/file_system.h"

namespace listomat {

class MemoryFileSystem : public FileSystem {
 public:
  // Drive roots "C:\" and so on exist from the start for the drives named.
  explicit MemoryFileSystem(std::string drives = "C");
  // Moving a file system that has no file open.
  MemoryFileSystem(MemoryFileSystem&& other) noexcept;
  // A copy that shares nothing with this one, changes not yet on disk and a
  // cut power included; its files hold no lock.
  std::unique_ptr<MemoryFileSystem> clone() const;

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
  std::vector<DirectoryEntry> list(const std::string& directory) override;
  // An open file keeps its bytes whatever becomes of its name.
  bool replaces_open_files(const std::string&) override { return true; }

  // Test helpers, by normalised DOS path. What they make is on disk at once.
  void add_directory(const std::string& path);
  // From now on the directory `alias` (not made) is `target` under another
  // name, as a bind mount is: every path through it reaches the same files.
  void add_alias(const std::string& alias, const std::string& target);
  // From now on the file system cannot swap names (exchange() says so and
  // changes nothing), or cannot give a file a further name (link() fails
  // with "Path/File access error"), as some hosts' file systems cannot.
  void refuse_exchange(bool refused = true) {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    exchange_refused_ = refused;
  }
  void refuse_links(bool refused = true) {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    links_refused_ = refused;
  }
  // Writes `bytes` over the file's own, in place: the same file, as an
  // editor that writes in place leaves it.
  void overwrite(const std::string& path, std::string bytes);
  // Every file and directory gets a number it never had, as when the board
  // is copied or restored to another disk.
  void renumber();
  // The file under `path` takes the number `id` (of a file gone), as a host
  // hands a freed number out again.
  void give_number(const std::string& path, const FileId& id);
  void put(const std::string& path, std::string bytes);
  std::string get(const std::string& path) const;
  bool has(const std::string& path) const {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    return names_.count(resolved(path)) != 0;
  }
  // A file, or a directory: one in which no name may be made, changed or
  // removed ("Path/File access error"), as a directory without write
  // permission.
  void set_read_only(const std::string& path, bool read_only = true);
  // Every file path, in order.
  std::set<std::string> files() const;
  // What a power cut now would leave under `path` at worst: the flushed bytes
  // under a flushed name, or nothing.
  std::optional<std::string> on_disk(const std::string& path) const;

  // From now on every operation fails with "Disk not ready" and changes
  // nothing, as when the power goes.
  void cut_power() {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    powered_ = false;
  }
  bool powered() const {
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    return powered_;
  }

  // What a cut leaves of the changes that were not flushed.
  struct Survival {
    // Unflushed bytes of files reach the disk too (by default they are lost).
    bool file_bytes = false;
    // How many of a directory's unflushed changes of names reach the disk,
    // the oldest first: by directory, else `others` (-1 for all of them).
    std::map<std::string, long> kept_name_changes;
    long others = 0;
    // Everything reaches the disk, as after a kill: the host kept it all.
    static Survival everything() {
      Survival all;
      all.file_bytes = true;
      all.others = -1;
      return all;
    }
  };
  // Ends a cut (or makes one now): the run's view becomes what the disk
  // holds, as chosen by `survival`, and the power is back.
  void restore_power(const Survival& survival);
  // The directories holding changes of names not yet flushed.
  std::vector<std::string> unflushed_directories() const;

 private:
  friend class MemoryFile;
  struct Inode {
    char drive = 0;  // its device
    long number = 0;
    std::string bytes;    // what the run sees
    std::string on_disk;  // what the last flush put on disk
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };
  using InodePtr = std::shared_ptr<Inode>;
  // One change of names in one directory: each path gets the file, or goes
  // (null). A rename inside a directory is one change of two paths.
  struct NameChange {
    std::vector<std::pair<std::string, InodePtr>> paths;
  };

  void check_power() const;
  void check_parent(const std::string& path) const;
  // The two names of a rename or a swap, resolved and looked at as both
  // look at them, the vet shown what they reach.
  std::pair<std::string, std::string> two_names(const std::string& given_a,
                                                const std::string& given_b,
                                                const RenameVet& vet) const;
  // A change of names in `directory`: refused when it is read-only.
  void check_directory_writable(const std::string& directory) const;
  // The path an alias stands for (itself when it is none).
  std::string resolved(const std::string& path) const;
  FileInfo info_of(const std::string& path) const;
  InodePtr find(const std::string& path) const;
  // Each drive is a device of its own, numbering its files and directories
  // from 1: two drives have equal numbers for different files.
  InodePtr new_inode(const std::string& path);
  long next_number(const std::string& path);
  // Makes `change` in the run's view and remembers it as unflushed.
  void change_names(const std::string& directory, NameChange change);

  // The areas in flight work on it from several threads.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, long> dirs_;  // each directory's number
  std::map<std::string, std::string> aliases_;
  std::set<std::string> read_only_dirs_;
  std::map<std::string, InodePtr> names_;       // the run's view
  std::map<std::string, InodePtr> disk_names_;  // the names on disk
  std::map<std::string, std::vector<NameChange>> unflushed_;  // by directory
  std::map<char, long> next_number_;
  bool powered_ = true;
  bool exchange_refused_ = false;
  bool links_refused_ = false;
  std::shared_ptr<std::set<std::string>> locked_ = std::make_shared<std::set<std::string>>();
};

}  // namespace listomat

// The one seam through which every file operation of the run passes. Paths
// here are already normalised absolute DOS paths ("C:\FILES\SFFILES.BBS"); the
// channel layer normalises them first. The seam offers the plain operations
// of a disk and nothing more: which file is flushed when, and in what order
// names change, is decided by the layer above, so a test file system can see
// the order and show what a power cut would leave. The real implementation
// maps DOS drives onto host directories; tests use an in-memory one, or wrap
// either in one that fails or stops at a chosen operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/dos_error.h"

namespace listomat {

// Which host file a name reaches: its device and file number.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileId&) const = default;
};

// What a name reaches on the host, without opening it.
struct FileInfo {
  bool exists = false;
  bool regular = false;   // a regular file (through symbolic links)
  bool writable = false;  // this run may write it
  std::uint64_t size = 0;
  FileId id;
  std::uint64_t links = 0;  // names the file has
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // Where the name lies, as the host knows it: the directory holding it
  // (whatever path led there: a link, a bind mount, another drive mapped
  // inside this one) and the host spelling of the name in it.
  FileId directory;
  std::string name;
  bool is_directory = false;  // a directory (through symbolic links)
  // The host path, for the reason of a failure; empty where the file
  // system has none (the memory one of the tests).
  std::string host;
};

// "Path/File access error" for a name that reaches no regular file, or a
// file this run may not write, with the reason where the host path is known:
// "a directory, not a file: /srv/bbs/FILES/SFFILES.BBS".
DosError not_a_regular_file(const FileInfo& info);
DosError may_not_write(const FileInfo& info);
// The reason for a host file of mode `mode` that is no regular file.
std::string not_a_file_reason(std::uint32_t mode, const std::string& host_path);

// True when two names reach one place on the host: one name in one
// directory, or one file when both exist.
bool same_file(const FileInfo& a, const FileInfo& b);

// A name a directory holds, as the host spells it.
struct DirectoryEntry {
  std::string name;      // the host's spelling, one no DOS name reaches too
  bool regular = false;  // a regular file (through symbolic links)
  std::uint64_t size = 0;
};

enum class OpenMode {
  Read,    // an existing regular file; missing: "File not found"
  Append,  // a regular file, created when missing; every write goes to its
           // end as it is then, after what other openings wrote meanwhile
  Record,  // an existing regular file read and written in place (read only
           // when it may not be written)
  Create,  // a new file: "File already exists" when the name is taken in any
           // form, a symbolic link included, so nothing is written through one
};

// An open file. Failures are thrown as DosError; the descriptor goes with the
// object.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; returns 0 at the end.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  // Reads n bytes at a position without moving the current one, fewer only
  // where the file ends.
  virtual std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) = 0;
  virtual void write(const char* buf, std::size_t n) = 0;
  // Writes n bytes at a position without moving the current one; another
  // thread may do this while the file is read or written elsewhere.
  virtual void write_at(std::uint64_t pos, const char* buf, std::size_t n) = 0;
  virtual std::uint64_t size() = 0;
  virtual void seek(std::uint64_t pos) = 0;
  virtual void truncate(std::uint64_t length) = 0;
  // Puts the file's bytes and size on disk.
  virtual void sync() = 0;
  // Puts the file's bytes on disk, for a file rewritten in place whose size
  // does not change.
  virtual void sync_data() = 0;
  virtual FileId id() = 0;
  // Gives the file the owner, group and permission bits of `like`, as far as
  // the host allows this run to.
  virtual void take_attributes(const FileInfo& like) = 0;
  // Lets the file go; it flushes nothing. The destructor closes a file not
  // closed, without a word.
  virtual void close() = 0;
};

// A lock held on a file or directory until this object goes. Locks are
// advisory: they keep two runs apart, never a reader out.
class Lock {
 public:
  virtual ~Lock() = default;
};

enum class Replace { No, Yes };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  // Fails with "File not found" when `from` is missing, "Rename across disks"
  // between drives, and with Replace::No "File already exists" when `to` is
  // taken, however that came about.
  //
  // `vet`, when given, is shown what the two names reach, as the rename's
  // own look found them, before anything changes; it refuses by throwing.
  using RenameVet = std::function<void(const FileInfo& from, const FileInfo& to)>;
  virtual void rename(const std::string& from, const std::string& to, Replace replace,
                      const RenameVet& vet) = 0;
  void rename(const std::string& from, const std::string& to, Replace replace) {
    rename(from, to, replace, {});
  }
  // Fails with "File not found" when the file is missing; `vet` as above.
  using RemoveVet = std::function<void(const FileInfo& file)>;
  virtual void remove(const std::string& path, const RemoveVet& vet) = 0;
  void remove(const std::string& path) { remove(path, {}); }
  // Swaps what two names in one directory reach, in one step: each then
  // reaches the file the other did, with every byte written into it by any
  // descriptor. "File not found" when either is missing; false, with nothing
  // changed, where the file system cannot swap names. `vet` as for rename.
  virtual bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) = 0;
  // Gives the file `from` the further name `to` (a hard link, so it needs no
  // free space); "File already exists" when `to` is taken.
  virtual void link(const std::string& from, const std::string& to) = 0;
  // Puts the changes of names in a directory ("C:\FILES", "C:\") on disk.
  virtual void sync_directory(const std::string& directory) = 0;
  // What the name reaches; "Path not found" when a directory on the way is
  // missing. A path ending in a backslash ("C:\FILES\") is the directory
  // itself, found as the directories on the way are.
  virtual FileInfo stat(const std::string& path) = 0;
  // Locks an existing file or directory for as long as the returned object
  // lives; "Permission denied" when another run holds it.
  virtual std::unique_ptr<Lock> lock(const std::string& path) = 0;
  // Every name in a directory ("C:\FILES", "C:\") but "." and "..", as the
  // host spells it, in no set order; "Path not found" when it is missing.
  virtual std::vector<DirectoryEntry> list(const std::string& directory) = 0;

  // True when renaming over a file that is open replaces its name as any
  // other's and leaves the open file whole, as local file systems do; a
  // network one may refuse, or leave a name of its own for it. By default
  // false.
  virtual bool replaces_open_files(const std::string& /*path*/) { return false; }

  bool exists(const std::string& path) { return stat(path).exists; }
};

// A name beside `path`, in the same directory, that no DOS name reaches (it
// starts with a dot): ".~SFFILES.BBS.lmtmp" for "C:\FILES\SFFILES.BBS" and
// the tag "lmtmp". The run writes its new files under such names.
std::string hidden_name(std::string_view path, std::string_view tag);
// True when the last component of a path is such a name.
bool is_hidden_name(std::string_view path);
// The last component of a path: "C:\FILES\SFFILES.BBS" -> "SFFILES.BBS".
std::string last_component(std::string_view path);

// "C:\FILES\SFFILES.BBS" -> "C:\FILES"; "C:\SFFILES.BBS" -> "C:\".
std::string directory_of(std::string_view path);

}  // namespace listomat

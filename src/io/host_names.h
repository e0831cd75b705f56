// Where a DOS path lies on the host. A path is found component by component,
// letters matched without regard to case, so a board copied from a DOS
// machine works as it lies on disk. Host names that are not 8.3 names are
// never reached, except the run's own hidden names (".~SFFILES.BBS.lmtmp"),
// taken as they are written.
//
// Used from several threads (the areas in flight look up their names at
// once): the names remembered are guarded by `mutex_`.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "io/drive_map.h"
#include "io/file_system.h"
#include "io/mutex.h"

namespace listomat {

class HostNames {
 public:
  explicit HostNames(DriveMap drives) : drives_(std::move(drives)) {}

  // A directory on the host: where it lies, and which directory it is (its
  // device and inode, whatever path led to it).
  struct Directory {
    std::string host;
    FileId id;
    struct stat st {};  // what stat(2) said of it when it was found; 0 mode when nothing
  };

  struct Location {
    Directory dir;       // the host directory holding the entry
    std::string name;    // host name of the entry; empty for a directory itself
    bool found = false;  // an entry of that name exists
    // What lstat(2) said of the entry, when the lookup that found it took one.
    bool looked = false;
    struct stat st {};
    std::string host_path() const;
  };

  // A directory on the way is the entry spelt as the DOS name (upper case),
  // else the first in byte order whose letters match. The last component
  // must match one host name at most: two ("SFFILES.BBS" and "sffiles.bbs")
  // fail with "File has several host names", since the run could not tell
  // which of them the board means. A missing last component gets the
  // spelling it had when this run last found it (a listing moved away comes
  // back under its own name), else the upper-case DOS name. Throws "Path not
  // found" for an unmapped drive or a missing directory on the way.
  //
  // A name is checked for other spellings by reading its directory the first
  // time this run meets it, and whenever its spelling is not there; while it
  // is, one lstat of that spelling answers. A path ending in a backslash
  // ("C:\FILES\") is the directory itself.
  Location locate(const std::string& path);
  // The host path of a file as this run last found or made it, with no
  // lookup at it: its remembered spelling (the run's own hidden names as
  // they are written). Empty when the run has no spelling for it. Opening
  // it is then the lookup: what is not there is located as above.
  std::string remembered_host_path(const std::string& path);
  // Where a DOS directory lies on the host (every component a directory),
  // as it was when this run last found it.
  Directory locate_directory(const std::string& path);

  const DriveMap& drives() const { return drives_; }

  // The latest entries put, up to a fixed number, so what the run remembers
  // is bounded by the areas in flight, never by the board.
  template <typename Value>
  class Recent {
   public:
    static constexpr std::size_t kMost = 256;
    const Value* find(const std::string& key) const;
    void put(const std::string& key, Value value);

   private:
    using Entries = std::list<std::pair<std::string, Value>>;
    Entries entries_;  // the newest first
    std::unordered_map<std::string, typename Entries::iterator> index_;
  };

 private:
  // "Bad file name" unless the path starts "X:\", "Path not found" unless
  // drive X is mapped.
  void check_drive(const std::string& path) const;
  Directory find_directory(const std::string& path);
  // Where the last component of `path` (past its last backslash, at `slash`)
  // lies: its directory, found, and the name this run has for it, with no
  // lookup at it: a hidden name as it is written, else the spelling it was
  // last found or made under (none when the run has not met it).
  struct Named {
    Directory dir;
    std::string name;
    bool hidden = false;
    std::string dos_name;  // the component in upper case, and the key of its
    std::string key;       // spelling, for a DOS name
  };
  Named named(const std::string& path, std::size_t slash);
  void remember_spelling(const std::string& key, const std::string& name) EXCLUDES(mutex_);

  const DriveMap drives_;
  Mutex mutex_;
  // "host dir" + '/' + "DOS NAME" -> the host spelling it was found under.
  Recent<std::string> spellings_ GUARDED_BY(mutex_);
  // DOS directory ("C:\FILES") -> the host directory.
  Recent<Directory> directories_ GUARDED_BY(mutex_);
};

std::string join_host_path(const std::string& dir, const std::string& name);

template <typename Value>
const Value* HostNames::Recent<Value>::find(const std::string& key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : &found->second->second;
}

template <typename Value>
void HostNames::Recent<Value>::put(const std::string& key, Value value) {
  if (const auto found = index_.find(key); found != index_.end()) {
    found->second->second = std::move(value);
    entries_.splice(entries_.begin(), entries_, found->second);
    return;
  }
  entries_.emplace_front(key, std::move(value));
  index_[key] = entries_.begin();
  if (entries_.size() > kMost) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

}  // namespace listomat

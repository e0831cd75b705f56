// Where a DOS path lies on the host. A path is found component by component,
// letters matched without regard to case, so a board copied from a DOS
// machine works as it lies on disk. Host names that are not 8.3 names are
// never reached, except the run's own hidden names (".~SFFILES.BBS.lmtmp"),
// taken as they are written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/drive_map.h"

namespace listomat {

class HostNames {
 public:
  explicit HostNames(DriveMap drives) : drives_(std::move(drives)) {}

  struct Location {
    std::string dir;     // host directory holding the entry
    std::string name;    // host name of the entry; empty for a drive root
    bool found = false;  // an entry of that name exists
    // What lstat(2) said of the entry, when the look that found it took one.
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
  // is, one look at that spelling answers. Directories on the way are found
  // once.
  Location locate(const std::string& path);
  // The host path of a file as this run last found or made it, with no look
  // at it: its remembered spelling (the run's own hidden names as they are
  // written). Empty when the run has no spelling for it, or for a directory.
  // Opening it is then the look: what is not there is located as above.
  std::string remembered_host_path(const std::string& path);
  // Where a DOS directory lies on the host (every component a directory).
  // `seen`, when given, gets what lstat(2) said of the directory when this
  // look took one, else a zero mode.
  std::string locate_directory(const std::string& path, struct stat* seen = nullptr);
  // The real path of a host directory, links resolved (once per directory).
  std::string real_directory(const std::string& dir);

  // While an object of this kind lives, each directory this thread reads
  // for its names is read once: a look at many names that changes none.
  class ReadOnce {
   public:
    ReadOnce();
    ~ReadOnce();
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;

    // The 8.3 names in `dir`, read the first time they are asked for.
    const std::vector<std::string>& names_in(const std::string& dir);
    // The one held on this thread, if any.
    static ReadOnce* current();

   private:
    std::unordered_map<std::string, std::vector<std::string>> read_;
    ReadOnce* outer_;
  };

  const DriveMap& drives() const { return drives_; }

  // What the run remembers of names: the latest entries, up to a fixed
  // number, so it is bounded by the areas in flight, never by the board.
  // Its room is taken once: a new entry takes the oldest one's slot and the
  // text room that slot already has, so a name put allocates nothing while
  // its lock is held, and the threads that look at names at once seldom
  // wait for one another.
  class Recent {
   public:
    static constexpr std::size_t kMost = 256;
    Recent();
    const std::string* find(const std::string& key) const;
    void put(const std::string& key, const std::string& value);
    std::size_t size() const { return slots_.size(); }

   private:
    struct Slot {
      std::string key;
      std::string value;
      std::size_t hash = 0;
    };
    static constexpr std::size_t kBuckets = 2 * kMost;  // a power of two
    static constexpr std::int16_t kEmpty = -1;
    // The bucket holding `key`'s slot, else the empty one where it would go.
    std::size_t bucket_of(const std::string& key, std::size_t hash) const;
    void erase_bucket(std::size_t bucket);

    std::vector<Slot> slots_;            // up to kMost of them, never moved
    std::vector<std::int16_t> buckets_;  // slot numbers, open addressing
    std::size_t oldest_ = 0;             // the slot the next new key takes
  };

 private:
  // "Bad file name" unless the path starts "X:\", "Path not found" unless
  // drive X is mapped.
  void check_drive(const std::string& path) const;
  // Where the last component of `path` (past its last backslash, at `slash`)
  // lies: its directory, found, and the name this run has for it, with no
  // look at it: a hidden name as it is written, else the spelling it was
  // last found or made under (none when the run has not met it).
  struct Named {
    std::string dir;
    std::string name;
    bool hidden = false;
    std::string dos_name;  // the component in upper case, and the key of its
    std::string key;       // spelling, for a DOS name
  };
  Named named(const std::string& path, std::size_t slash);

  DriveMap drives_;
  // "host dir" + '/' + "DOS NAME" -> the host spelling it was found under;
  // shared by the areas in flight.
  std::mutex spellings_mutex_;
  Recent spellings_;
  // DOS directory ("C:\FILES") -> host directory; host directory -> real path.
  // Each kept apart, so the areas in flight seldom wait for one another.
  std::mutex directories_mutex_;
  Recent directories_;
  std::mutex real_directories_mutex_;
  Recent real_directories_;
};

std::string join_host_path(const std::string& dir, const std::string& name);

}  // namespace listomat

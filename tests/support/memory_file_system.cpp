/*
 * Keeps files in memory in two states: what the running program sees (names_ and each inode's
 * bytes) and what a loss of power would leave (disk_names_ and on_disk). Operations change the
 * first state at once; syncing a file copies its bytes to the second, and syncing a directory
 * replays that directory's queued name changes there. restore_power settles which unsynced changes
 * survive and makes the two states agree again. Paths go through resolved to replace aliases, and
 * names lead to shared inodes, so links and open handles work on the same bytes. One recursive
 * mutex guards the file system and its open files, since public methods call one another.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "io/dos_error.h"

namespace listomat {

namespace {

// An empty path gives the null character, which stands for no drive.
char drive_of(const std::string& path) { return path.empty() ? '\0' : path[0]; }

// The cast to unsigned char keeps a character above 127 from turning into a huge number by sign
// extension.
std::uint64_t device_of(const std::string& path) {
  return static_cast<unsigned char>(drive_of(path));
}

[[noreturn]] void fail(DosFailure failure) { throw DosError(failure); }

}  // namespace

// An open file of the memory file system: it works on the file itself, so a
// file renamed or removed while open keeps its bytes for this handle.
class MemoryFile : public File {
 public:
  // Whether the handle may write is settled here; a later change of the file's mode does not
  // affect it.
  MemoryFile(MemoryFileSystem& fs, MemoryFileSystem::InodePtr inode, bool writable,
             bool appends = false)
      : fs_(fs), inode_(std::move(inode)), writable_(writable), appends_(appends) {}

  // Reads at the handle's own position and moves it by what was got, not by what was asked. With
  // 10 bytes, position 8 and n of 5, it returns 2 and leaves the position at 10; the next read
  // returns 0.
  std::size_t read(char* buf, std::size_t n) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    const std::size_t got = read_at(pos_, buf, n);
    pos_ += got;
    return got;
  }

  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    const std::string& bytes = inode_->bytes;
    // Must come before the subtraction below, which is unsigned and would wrap round for a
    // position past the end.
    if (pos >= bytes.size()) return 0;
    const std::size_t got = std::min<std::uint64_t>(n, bytes.size() - pos);
    std::memcpy(buf, bytes.data() + pos, got);
    return got;
  }

  void write(const char* buf, std::size_t n) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    // The end is looked up at each write, so bytes added meanwhile through another handle are not
    // overwritten.
    if (appends_) pos_ = inode_->bytes.size();
    // The position moves only after this succeeds; a refused write leaves it alone.
    write_at(pos_, buf, n);
    pos_ += n;
  }

  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_writable();
    std::string& bytes = inode_->bytes;
    // A write past the end fills the gap with zero bytes: 2 bytes written at 5 in a file of 3 make
    // it 7 long, with zeros at 3 and 4.
    if (bytes.size() < pos + n) bytes.resize(pos + n, '\0');
    std::memcpy(bytes.data() + pos, buf, n);
  }

  std::uint64_t size() override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    return inode_->bytes.size();
  }

  void seek(std::uint64_t pos) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    pos_ = pos;
  }

  void truncate(std::uint64_t length) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_writable();
    // A length beyond the present end makes the file longer, with zero bytes added.
    inode_->bytes.resize(length, '\0');
  }

  void sync() override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    // Only the bytes are made lasting here. The name of a new file needs sync_directory as well,
    // or the file can be gone after a loss of power.
    inode_->on_disk = inode_->bytes;
  }

  // Attributes have no separate on-disk state here, so syncing the data alone is the same as a
  // full sync.
  void sync_data() override { sync(); }

  // The number comes from the inode, so it stays the same through a rename and matches what stat
  // reports for the file.
  FileId id() override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    return {static_cast<std::uint64_t>(static_cast<unsigned char>(inode_->drive)),
            static_cast<std::uint64_t>(inode_->number)};
  }

  // Works on a handle opened for reading too. The attributes take effect at once, and
  // restore_power does not put the old ones back.
  void take_attributes(const FileInfo& like) override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    inode_->mode = like.mode;
    inode_->owner = like.owner;
    inode_->group = like.group;
  }

  // Does not sync: bytes not synced before closing can still be lost. Closing twice throws
  // std::logic_error.
  void close() override {
    const std::lock_guard<std::recursive_mutex> guard(fs_.mutex_);
    check_open();
    open_ = false;
  }

 private:
  // Use after close is an error in the calling code, so it is a std::logic_error and not a DOS
  // failure, and it is tested before the power.
  void check_open() const {
    if (!open_) throw std::logic_error("memory file used after close");
    fs_.check_power();
  }
  void check_writable() const {
    check_open();
    if (!writable_) fail(DosFailure::AccessError);
  }

  MemoryFileSystem& fs_;
  MemoryFileSystem::InodePtr inode_;
  bool writable_;
  bool appends_;  // every write goes to the file's end
  bool open_ = true;
  std::uint64_t pos_ = 0;
};

MemoryFileSystem::MemoryFileSystem(std::string drives) {
  for (char d : drives) {
    const std::string root{d, ':', '\\'};
    dirs_[root] = next_number(root);
  }
}

// The mutex cannot be moved, so the new object has its own. Open files hold a reference to the
// file system they were opened on, so none may be in use across the move.
MemoryFileSystem::MemoryFileSystem(MemoryFileSystem&& other) noexcept
    : dirs_(std::move(other.dirs_)),
      aliases_(std::move(other.aliases_)),
      read_only_dirs_(std::move(other.read_only_dirs_)),
      names_(std::move(other.names_)),
      disk_names_(std::move(other.disk_names_)),
      unflushed_(std::move(other.unflushed_)),
      next_number_(std::move(other.next_number_)),
      powered_(other.powered_),
      exchange_refused_(other.exchange_refused_),
      links_refused_(other.links_refused_),
      locked_(std::move(other.locked_)) {}

// Makes an independent copy: later changes to either one do not show in the other. Held locks are
// not copied, and open handles stay with the original.
std::unique_ptr<MemoryFileSystem> MemoryFileSystem::clone() const {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  // The empty drive list makes no roots; the directories are copied with their numbers below.
  auto copy = std::make_unique<MemoryFileSystem>("");
  copy->dirs_ = dirs_;
  copy->aliases_ = aliases_;
  copy->read_only_dirs_ = read_only_dirs_;
  copy->next_number_ = next_number_;
  copy->powered_ = powered_;
  copy->exchange_refused_ = exchange_refused_;
  copy->links_refused_ = links_refused_;
  // Maps each inode to its one copy, so that links, the two name tables and the queued changes
  // that shared an inode still share one in the copy. Without it, a sync in the clone would update
  // an inode that disk_names_ does not point to.
  std::map<const Inode*, InodePtr> copies;
  auto copied = [&copies](const InodePtr& inode) -> InodePtr {
    // A null inode in a queued change means the name was removed, and must stay null.
    if (!inode) return nullptr;
    InodePtr& c = copies[inode.get()];
    if (!c) c = std::make_shared<Inode>(*inode);
    return c;
  };
  for (const auto& [path, inode] : names_) copy->names_[path] = copied(inode);
  for (const auto& [path, inode] : disk_names_) copy->disk_names_[path] = copied(inode);
  for (const auto& [dir, changes] : unflushed_) {
    for (const NameChange& change : changes) {
      NameChange c;
      for (const auto& [path, inode] : change.paths) c.paths.emplace_back(path, copied(inode));
      copy->unflushed_[dir].push_back(std::move(c));
    }
  }
  return copy;
}

void MemoryFileSystem::check_power() const {
  if (!powered_) fail(DosFailure::DiskNotReady);
}

// Replaces an alias only where it is a whole path component. With C:\A standing for D:\B, C:\A\X
// becomes D:\B\X, while C:\AB\X fails the backslash test and stays. The first matching alias is
// used, and the result is not resolved again.
std::string MemoryFileSystem::resolved(const std::string& path) const {
  for (const auto& [alias, target] : aliases_) {
    if (path == alias) return target;
    if (path.size() > alias.size() && path.compare(0, alias.size(), alias) == 0 &&
        path[alias.size()] == '\\') {
      return target + path.substr(alias.size());
    }
  }
  return path;
}

void MemoryFileSystem::check_parent(const std::string& path) const {
  if (dirs_.count(directory_of(path)) == 0) fail(DosFailure::PathNotFound);
}

// Guards changes to the names in a directory; writing to a file already in it does not come here.
void MemoryFileSystem::check_directory_writable(const std::string& directory) const {
  if (read_only_dirs_.count(directory) != 0) fail(DosFailure::AccessError);
}

MemoryFileSystem::InodePtr MemoryFileSystem::find(const std::string& path) const {
  const auto found = names_.find(path);
  return found == names_.end() ? nullptr : found->second;
}

// The map gives 0 for a drive not seen before, which is turned into 1. Numbers then go up by one
// and are not handed out again when a file is removed.
long MemoryFileSystem::next_number(const std::string& path) {
  long& next = next_number_[drive_of(path)];
  if (next == 0) next = 1;
  return next++;
}

// The inode has no name yet; the caller must enter it in a name table.
MemoryFileSystem::InodePtr MemoryFileSystem::new_inode(const std::string& path) {
  auto inode = std::make_shared<Inode>();
  inode->drive = drive_of(path);
  inode->number = next_number(path);
  return inode;
}

// Applies the change to the running state at once and queues it for the directory's next sync. All
// paths in one NameChange reach the disk together or not at all, so callers put into one change
// what must not be torn apart. A null inode removes the name.
void MemoryFileSystem::change_names(const std::string& directory, NameChange change) {
  for (const auto& [path, inode] : change.paths) {
    if (inode) {
      names_[path] = inode;
    } else {
      names_.erase(path);
    }
  }
  unflushed_[directory].push_back(std::move(change));
}

std::unique_ptr<File> MemoryFileSystem::open(const std::string& given, OpenMode mode) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string path = resolved(given);

  check_power();
  check_parent(path);
  // A directory cannot be opened as a file.
  if (dirs_.count(path) != 0) fail(DosFailure::AccessError);
  InodePtr inode = find(path);
  switch (mode) {
    case OpenMode::Read:
      if (!inode) fail(DosFailure::FileNotFound);
      return std::make_unique<MemoryFile>(*this, inode, false);
    case OpenMode::Record:
      if (!inode) fail(DosFailure::FileNotFound);
      // A read-only file still opens for records; it is the first write that fails with
      // AccessError.
      return std::make_unique<MemoryFile>(*this, inode, (inode->mode & 0200) != 0);
    case OpenMode::Append:
      // An existing file is opened at its end. A missing one falls through to be created, and
      // since inode is null then, the test for an existing file there does not stop it.
      if (inode) {
        if ((inode->mode & 0200) == 0) fail(DosFailure::AccessError);
        auto file = std::make_unique<MemoryFile>(*this, inode, true, true);
        file->seek(inode->bytes.size());
        return file;
      }
      [[fallthrough]];
    case OpenMode::Create:
      // Create never replaces a file: an existing name is a failure.
      if (inode) fail(DosFailure::FileAlreadyExists);
      check_directory_writable(directory_of(path));
      inode = new_inode(path);
      // The file is visible at once, but until the directory is synced its name is only queued.
      change_names(directory_of(path), NameChange{{{path, inode}}});
      return std::make_unique<MemoryFile>(*this, inode, true, mode == OpenMode::Append);
  }
  throw std::logic_error("unknown open mode");
}

// Does the checks that rename and exchange share and returns both names resolved. The vet sees
// both names before anything changes and before their existence is tested, so it may be told of a
// missing file; it refuses by throwing, as its result is not used.
std::pair<std::string, std::string> MemoryFileSystem::two_names(const std::string& given_a,
                                                                const std::string& given_b,
                                                                const RenameVet& vet) const {
  std::pair<std::string, std::string> names{resolved(given_a), resolved(given_b)};
  const auto& [a, b] = names;
  check_power();
  if (drive_of(a) != drive_of(b)) fail(DosFailure::RenameAcrossDisks);
  check_parent(a);
  check_parent(b);
  if (vet) vet(info_of(a), info_of(b));
  return names;
}

void MemoryFileSystem::rename(const std::string& given_from, const std::string& given_to,
                              Replace replace, const RenameVet& vet) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const auto [from, to] = two_names(given_from, given_to, vet);
  InodePtr inode = find(from);
  if (!inode) fail(DosFailure::FileNotFound);
  if (dirs_.count(to) != 0) fail(DosFailure::FileAlreadyExists);
  if (replace == Replace::No && names_.count(to) != 0) fail(DosFailure::FileAlreadyExists);
  // Comes after the tests above, so renaming a file to its own name does nothing with Replace::Yes
  // but fails as already existing with Replace::No.
  if (from == to) return;
  const std::string from_dir = directory_of(from);
  const std::string to_dir = directory_of(to);
  check_directory_writable(from_dir);
  check_directory_writable(to_dir);
  if (from_dir == to_dir) {
    // One change holds both names, so after a loss of power the file has either its old name or
    // its new one. A replaced file lives on for handles that have it open.
    change_names(from_dir, NameChange{{{from, nullptr}, {to, inode}}});
  } else {
    // Each directory has its own queue, so one half can survive without the other: the file may
    // come back under both names, or under neither.
    change_names(to_dir, NameChange{{{to, inode}}});
    change_names(from_dir, NameChange{{{from, nullptr}}});
  }
}

void MemoryFileSystem::remove(const std::string& given, const RemoveVet& vet) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string path = resolved(given);

  check_power();
  check_parent(path);
  // The vet is asked first and can be shown a name that does not exist.
  if (vet) vet(info_of(path));
  if (!find(path)) fail(DosFailure::FileNotFound);
  check_directory_writable(directory_of(path));
  // Only the name goes; the inode lasts as long as another name, an open handle or the on-disk
  // state refers to it.
  change_names(directory_of(path), NameChange{{{path, nullptr}}});
}

bool MemoryFileSystem::exchange(const std::string& given_a, const std::string& given_b,
                                const RenameVet& vet) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const auto [a, b] = two_names(given_a, given_b, vet);
  const InodePtr first = find(a);
  const InodePtr second = find(b);
  if (!first || !second) fail(DosFailure::FileNotFound);
  // False tells the caller that nothing was swapped. A missing file has already failed above, even
  // when exchanges are refused.
  if (exchange_refused_) return false;
  if (directory_of(a) != directory_of(b)) throw std::logic_error("names swapped across directories");
  check_directory_writable(directory_of(a));
  // Both names are in one change, so a loss of power leaves them both swapped or both as they
  // were.
  change_names(directory_of(a), NameChange{{{a, second}, {b, first}}});
  return true;
}

// Gives the same inode a second name, so bytes and mode are shared and info_of counts one link
// more. An existing target is never replaced.
void MemoryFileSystem::link(const std::string& given_from, const std::string& given_to) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string from = resolved(given_from);
  const std::string to = resolved(given_to);

  check_power();
  if (links_refused_) fail(DosFailure::AccessError);
  check_parent(from);
  check_parent(to);
  InodePtr inode = find(from);
  if (!inode) fail(DosFailure::FileNotFound);
  if (dirs_.count(to) != 0 || names_.count(to) != 0) fail(DosFailure::FileAlreadyExists);
  check_directory_writable(directory_of(to));
  change_names(directory_of(to), NameChange{{{to, inode}}});
}

void MemoryFileSystem::sync_directory(const std::string& given) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string directory = resolved(given);

  check_power();
  if (dirs_.count(directory) == 0) fail(DosFailure::PathNotFound);
  const auto pending = unflushed_.find(directory);
  if (pending == unflushed_.end()) return;
  // Replayed in the order made, since a later change may reuse a name that an earlier one removed.
  // This settles names only: a file whose bytes were not synced keeps its old on_disk bytes.
  for (const NameChange& change : pending->second) {
    for (const auto& [path, inode] : change.paths) {
      if (inode) {
        disk_names_[path] = inode;
      } else {
        disk_names_.erase(path);
      }
    }
  }
  unflushed_.erase(pending);
}

FileInfo MemoryFileSystem::stat(const std::string& given) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  check_power();
  // "C:\FILES\" is the directory C:\FILES.
  const std::string path =
      given.size() > 3 && given.back() == '\\' ? given.substr(0, given.size() - 1) : given;
  const std::string real = resolved(path);
  // A missing file in an existing directory is a normal answer with exists unset; only a missing
  // directory is a failure.
  if (dirs_.count(real) == 0) check_parent(real);
  return info_of(real);
}

// The files and directories right inside a directory, by their DOS names.
std::vector<DirectoryEntry> MemoryFileSystem::list(const std::string& given) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  check_power();
  const std::string real =
      resolved(given.size() > 3 && given.back() == '\\' ? given.substr(0, given.size() - 1) : given);
  if (dirs_.count(real) == 0) fail(DosFailure::PathNotFound);
  std::vector<DirectoryEntry> entries;
  // The length test keeps the directory itself out of its own listing.
  const auto inside = [&](const std::string& path) {
    return path.size() > real.size() && directory_of(path) == real;
  };
  // Files come first, then directories; aliases are not listed.
  for (const auto& [path, inode] : names_) {
    if (inside(path)) entries.push_back({last_component(path), true, inode->bytes.size()});
  }
  for (const auto& [path, number] : dirs_) {
    if (inside(path)) entries.push_back({last_component(path), false, 0});
  }
  return entries;
}

// Expects a path already resolved. For a missing file it still fills in the name and the parent
// directory's id, which a vet can use to see where the name would go.
FileInfo MemoryFileSystem::info_of(const std::string& path) const {
  FileInfo info;
  if (const auto dir = dirs_.find(path); dir != dirs_.end()) {
    info.exists = true;
    info.writable = read_only_dirs_.count(path) == 0;
    info.id = {device_of(path), static_cast<std::uint64_t>(dir->second)};
    // A directory reports itself, not its parent, as its directory.
    info.directory = info.id;
    return info;
  }
  const auto parent = dirs_.find(directory_of(path));
  if (parent != dirs_.end()) {
    info.directory = {device_of(path), static_cast<std::uint64_t>(parent->second)};
  }
  info.name = path.substr(path.rfind('\\') + 1);
  const InodePtr inode = find(path);
  if (!inode) return info;
  info.exists = true;
  info.regular = true;
  // 0200 is the owner's write bit, the same one that open tests.
  info.writable = (inode->mode & 0200) != 0;
  info.size = inode->bytes.size();
  info.id = {device_of(std::string(1, inode->drive)), static_cast<std::uint64_t>(inode->number)};
  // Links are counted from the names the running program sees, whether synced or not.
  info.links = static_cast<std::uint64_t>(
      std::count_if(names_.begin(), names_.end(), [&](const auto& n) { return n.second == inode; }));
  info.mode = inode->mode;
  info.owner = inode->owner;
  info.group = inode->group;
  return info;
}

// Directories are not queued as name changes, so they survive a loss of power without a sync.
// Adding one that exists keeps its number.
void MemoryFileSystem::add_directory(const std::string& path) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  if (path.size() > 3) check_parent(path);  // a drive root needs no parent
  if (dirs_.count(path) == 0) dirs_[path] = next_number(path);
}

// The target must be an existing directory; the alias itself gets no entry in dirs_ and no number.
void MemoryFileSystem::add_alias(const std::string& alias, const std::string& target) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  check_parent(alias);
  if (dirs_.count(target) == 0) fail(DosFailure::PathNotFound);
  aliases_[alias] = target;
}

// Changes the bytes inside the same inode, so its number stays and open handles see the new bytes.
// on_disk is left alone, and neither power nor mode is tested.
void MemoryFileSystem::overwrite(const std::string& given, std::string bytes) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  const InodePtr inode = find(resolved(given));
  if (!inode) fail(DosFailure::FileNotFound);
  inode->bytes = std::move(bytes);
}

// Gives directories and named files new numbers while paths and bytes stay. If the next number on
// a drive was 5, the new ones start at 1005.
void MemoryFileSystem::renumber() {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  for (auto& [drive, next] : next_number_) next += 1000;
  for (auto& [path, number] : dirs_) number = next_number(path);
  std::set<Inode*> done;
  for (auto& [path, inode] : names_) {
    // A file with several names is numbered once, through the first name met.
    if (done.insert(inode.get()).second) inode->number = next_number(path);
  }
}

// Only the number is taken from the id; the drive stays that of the file. Two files can be given
// the same number this way.
void MemoryFileSystem::give_number(const std::string& path, const FileId& id) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  const InodePtr inode = find(resolved(path));
  if (!inode) fail(DosFailure::FileNotFound);
  inode->number = static_cast<long>(id.number);
}

// Puts the file straight into both states, as if long since synced, with nothing queued. An
// existing name gets a new inode, so handles open on the old file keep the old bytes.
void MemoryFileSystem::put(const std::string& given, std::string bytes) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string path = resolved(given);

  check_parent(path);
  InodePtr inode = new_inode(path);
  inode->bytes = std::move(bytes);
  inode->on_disk = inode->bytes;
  names_[path] = inode;
  disk_names_[path] = inode;
}

// Returns the bytes as the running program sees them, synced or not, and works without power;
// on_disk gives the other state.
std::string MemoryFileSystem::get(const std::string& path) const {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  const InodePtr inode = find(resolved(path));
  if (!inode) fail(DosFailure::FileNotFound);
  return inode->bytes;
}

// A read-only directory refuses new, renamed and removed names. For a file the whole mode is
// replaced by 0444 or 0644, and a path that does not exist is ignored.
void MemoryFileSystem::set_read_only(const std::string& path, bool read_only) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  if (dirs_.count(path) != 0) {
    if (read_only) {
      read_only_dirs_.insert(path);
    } else {
      read_only_dirs_.erase(path);
    }
    return;
  }
  if (const InodePtr inode = find(path)) inode->mode = read_only ? 0444 : 0644;
}

std::set<std::string> MemoryFileSystem::files() const {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  std::set<std::string> paths;
  for (const auto& [path, inode] : names_) paths.insert(path);
  return paths;
}

// No value means the name itself is not on the disk. A name that was synced without its file's
// bytes gives the older bytes, which are empty for a new file.
std::optional<std::string> MemoryFileSystem::on_disk(const std::string& path) const {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  const auto found = disk_names_.find(path);
  if (found == disk_names_.end()) return std::nullopt;
  return found->second->on_disk;
}

// Brings the file system back after a stop: first the surviving name changes, then the names, then
// the bytes, since only files that still have a name are settled.
void MemoryFileSystem::restore_power(const Survival& survival) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  for (auto& [directory, changes] : unflushed_) {
    const auto chosen = survival.kept_name_changes.find(directory);
    long keep = chosen != survival.kept_name_changes.end() ? chosen->second : survival.others;
    // A negative count, or one beyond the queue, keeps all changes. Otherwise the earliest are
    // kept: with three queued and a count of 1, the first is applied and the other two are lost.
    if (keep < 0 || keep > static_cast<long>(changes.size())) {
      keep = static_cast<long>(changes.size());
    }
    for (long i = 0; i < keep; ++i) {
      for (const auto& [path, inode] : changes[static_cast<std::size_t>(i)].paths) {
        if (inode) {
          disk_names_[path] = inode;
        } else {
          disk_names_.erase(path);
        }
      }
    }
  }
  unflushed_.clear();
  names_ = disk_names_;
  for (auto& [path, inode] : names_) {
    // Either the unsynced bytes are taken as having reached the disk, or each file goes back to
    // its last synced bytes.
    if (survival.file_bytes) {
      inode->on_disk = inode->bytes;
    } else {
      inode->bytes = inode->on_disk;
    }
  }
  locked_->clear();  // the locks went with the run
  powered_ = true;
}

// Names the directories with changes that a loss of power could still undo.
std::vector<std::string> MemoryFileSystem::unflushed_directories() const {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);

  std::vector<std::string> dirs;
  for (const auto& [directory, changes] : unflushed_) {
    if (!changes.empty()) dirs.push_back(directory);
  }
  return dirs;
}

namespace {

// Holds a path in the shared set until destroyed. Sharing the set, not the file system, lets the
// lock be released even after the file system was moved or is gone.
class MemoryLock : public Lock {
 public:
  MemoryLock(std::shared_ptr<std::set<std::string>> held, std::string path)
      : held_(std::move(held)), path_(std::move(path)) {}
  ~MemoryLock() override { held_->erase(path_); }

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Lock> MemoryFileSystem::lock(const std::string& given) {
  const std::lock_guard<std::recursive_mutex> guard(mutex_);
  const std::string path = resolved(given);

  if (!exists(path)) fail(DosFailure::FileNotFound);
  // A path already in the set is refused at once, with no waiting, whoever holds it. The resolved
  // path is the key, so a file reached through an alias is the same lock.
  if (!locked_->insert(path).second) fail(DosFailure::PermissionDenied);
  return std::make_unique<MemoryLock>(locked_, path);
}

}  // namespace listomat

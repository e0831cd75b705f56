#include "io/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "io/dos_error.h"

namespace listomat {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// How a host failure reads to the operator. ENOENT is "File not found" when
// the last component is missing and "Path not found" when a directory is.
DosFailure failure_for(int error, bool final_component = true) {
  switch (error) {
    case ENOENT: return final_component ? DosFailure::FileNotFound : DosFailure::PathNotFound;
    case ENOTDIR: return DosFailure::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return DosFailure::AccessError;
    case ENOSPC:
    case EDQUOT: return DosFailure::DiskFull;
    case EEXIST: return DosFailure::FileAlreadyExists;
    case EXDEV: return DosFailure::RenameAcrossDisks;
    case EIO:
    case ENXIO:
    case ENODEV: return DosFailure::DiskNotReady;
    case EBUSY:
    case ETXTBSY: return DosFailure::PermissionDenied;
    case ENAMETOOLONG: return DosFailure::BadFileName;
    default: return DosFailure::AccessError;
  }
}

[[noreturn]] void fail(int error, bool final_component = true) {
  throw DosError(failure_for(error, final_component));
}

[[noreturn]] void fail(DosFailure failure) { throw DosError(failure); }

int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Removes a name if it is there; a missing name is not a failure.
void unlink_if_there(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno);
}

void fsync_or_fail(int fd, bool data_only = false) {
  while ((data_only ? ::fdatasync(fd) : ::fsync(fd)) != 0) {
    if (errno == EINTR) continue;
    // Some host file systems cannot sync a directory; nothing more can be done.
    if (errno == EINVAL) return;
    fail(errno);
  }
}

// Puts a change of names in a directory on disk.
void sync_directory(const std::string& dir) {
  const int fd = open_retrying(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) fail(errno, false);
  try {
    fsync_or_fail(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void write_all(int fd, std::uint64_t pos, const char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, buf, n, static_cast<off_t>(pos));
    if (done < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (done == 0) fail(DosFailure::DiskFull);
    buf += done;
    pos += static_cast<std::uint64_t>(done);
    n -= static_cast<std::size_t>(done);
  }
}

std::size_t read_all(int fd, std::uint64_t pos, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t done = ::pread(fd, buf + got, n - got, static_cast<off_t>(pos + got));
    if (done < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return got;
}

// The host entry a DOS name reaches in `dir`: the entry spelt exactly as the
// (upper-case) DOS name, else the first in byte order whose letters match
// without regard to case. Host names that are not valid 8.3 names are never
// reached, which also hides the temporaries this file system makes.
std::optional<std::string> find_entry(const std::string& dir, const std::string& dos_name,
                                      bool* is_dir = nullptr) {
  // The entry spelt exactly as the DOS name wins; most boards spell their
  // names so, and one look-up spares reading the whole directory. The look-up
  // also tells whether the entry is a directory, when the caller asks.
  struct stat st {};
  if (is_valid_8_3(dos_name) && ::stat(join(dir, dos_name).c_str(), &st) == 0) {
    if (is_dir != nullptr) *is_dir = S_ISDIR(st.st_mode);
    return dos_name;
  }
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) fail(errno, false);
  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      const int error = errno;
      ::closedir(stream);
      if (error != 0) fail(error, false);
      break;
    }
    const std::string_view name = entry->d_name;
    if (!is_valid_8_3(name) || !same_letters(name, dos_name)) continue;
    if (name == dos_name) {
      std::string exact(name);  // `name` lives in the stream's buffer
      ::closedir(stream);
      return exact;
    }
    if (!best || name < *best) best = std::string(name);
  }
  return best;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Temporaries live beside their target under a name no DOS path reaches (it
// starts with a dot), fixed per target so a leftover from a killed run is
// simply replaced the next time.
std::string write_temporary(const std::string& dir, const std::string& name) {
  return join(dir, ".~" + name + ".lmtmp");
}
std::string link_temporary(const std::string& dir, const std::string& name) {
  return join(dir, ".~" + name + ".lmlnk");
}

// Copies the bytes of `from` into a new file `to`, on disk before it returns.
void copy_file(const std::string& from, const std::string& to) {
  const int in = open_retrying(from, O_RDONLY);
  if (in < 0) fail(errno);
  const int out = open_retrying(to, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    fail(error);
  }
  try {
    std::vector<char> buf(1 << 16);
    std::uint64_t pos = 0;
    for (;;) {
      const std::size_t got = read_all(in, pos, buf.data(), buf.size());
      if (got == 0) break;
      write_all(out, pos, buf.data(), got);
      pos += got;
    }
    fsync_or_fail(out);
  } catch (...) {
    ::close(in);
    ::close(out);
    ::unlink(to.c_str());
    throw;
  }
  ::close(in);
  if (::close(out) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    fail(error);
  }
}

// An open host file. Positions are kept here and every transfer names its
// offset, so read_at never disturbs the current position.
class HostFile : public File {
 public:
  struct Setup {
    int fd = -1;
    OpenMode mode = OpenMode::Read;
    bool writable = false;
    bool created = false;       // this opening made the name
    std::string dir;            // host directory, synced when names change
    std::string target;         // host path of the file
    std::string temporary;      // write mode: where the bytes go until close()
  };

  explicit HostFile(Setup setup) : s_(std::move(setup)) {
    if (s_.mode != OpenMode::Append) return;
    try {
      pos_ = size();
    } catch (...) {
      abandon();
      throw;
    }
  }
  ~HostFile() override { abandon(); }

  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t got = read_at(pos_, buf, n);
    pos_ += got;
    return got;
  }

  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    check_open();
    return read_all(s_.fd, pos, buf, n);
  }

  void write(const char* buf, std::size_t n) override {
    check_writable();
    write_all(s_.fd, pos_, buf, n);
    pos_ += n;
  }

  std::uint64_t size() override {
    check_open();
    struct stat st {};
    if (::fstat(s_.fd, &st) != 0) fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  void seek(std::uint64_t pos) override {
    check_open();
    pos_ = pos;
  }

  void truncate(std::uint64_t length) override {
    check_writable();
    while (::ftruncate(s_.fd, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) fail(errno);
    }
  }

  void sync() override {
    check_writable();
    fsync_or_fail(s_.fd, true);
  }

  void close() override {
    check_open();
    const int fd = std::exchange(s_.fd, -1);
    const bool writing = s_.mode == OpenMode::Write;
    // A scratch file is removed by the run that made it; it needs no flush.
    const bool durable = s_.writable && s_.mode != OpenMode::Scratch;
    try {
      // Records are rewritten in place: their data is all a flush must keep.
      if (durable) fsync_or_fail(fd, s_.mode == OpenMode::Record);
    } catch (...) {
      ::close(fd);
      if (writing) ::unlink(s_.temporary.c_str());
      throw;
    }
    if (::close(fd) != 0 && errno != EINTR) {
      const int error = errno;
      if (writing) ::unlink(s_.temporary.c_str());
      fail(error);
    }
    if (writing) {
      if (::rename(s_.temporary.c_str(), s_.target.c_str()) != 0) {
        const int error = errno;
        ::unlink(s_.temporary.c_str());
        fail(error);
      }
    }
    if (writing || (durable && s_.created)) sync_directory(s_.dir);
  }

  void abandon() noexcept override {
    if (s_.fd < 0) return;
    ::close(std::exchange(s_.fd, -1));
    if (s_.mode == OpenMode::Write) ::unlink(s_.temporary.c_str());
  }

 private:
  void check_open() const {
    if (s_.fd < 0) throw std::logic_error("host file used after close: " + s_.target);
  }
  void check_writable() const {
    check_open();
    if (!s_.writable) fail(DosFailure::AccessError);
  }

  Setup s_;
  std::uint64_t pos_ = 0;
};

}  // namespace

// ---- DriveMap ----

void DriveMap::add(char letter, const std::string& host_dir) {
  const char drive = upper(letter);
  if (drive < 'A' || drive > 'Z') {
    throw std::invalid_argument(std::string("drive letter '") + letter + "' is not a letter A to Z");
  }
  if (drives_.count(drive) != 0) {
    throw std::invalid_argument(std::string("drive ") + drive + ": is mapped twice");
  }
  char* real = ::realpath(host_dir.c_str(), nullptr);
  if (real == nullptr) {
    throw std::invalid_argument(std::string("drive ") + drive + ": host directory " + host_dir +
                                " cannot be found");
  }
  std::string resolved(real);
  std::free(real);
  if (!is_directory(resolved)) {
    throw std::invalid_argument(std::string("drive ") + drive + ": host path " + host_dir +
                                " is not a directory");
  }
  drives_[drive] = std::move(resolved);
}

bool DriveMap::contains(char letter) const { return drives_.count(upper(letter)) != 0; }

const std::string& DriveMap::host_of(char letter) const { return drives_.at(upper(letter)); }

char DriveMap::lowest() const {
  if (drives_.empty()) throw std::logic_error("no DOS drive is mapped");
  return drives_.begin()->first;
}

DosCwd dos_cwd_for(const DriveMap& drives, const std::string& host_cwd) {
  std::string here = host_cwd;
  if (char* real = ::realpath(host_cwd.c_str(), nullptr)) {
    here = real;
    std::free(real);
  }
  // The deepest mapped directory that holds `here`; the lowest letter on a tie.
  char best = 0;
  std::size_t best_length = 0;
  for (const auto& [letter, root] : drives.drives()) {
    const bool inside = root == "/" ? !here.empty() && here.front() == '/'
                                    : here == root || (here.size() > root.size() &&
                                                       here.compare(0, root.size(), root) == 0 &&
                                                       here[root.size()] == '/');
    if (inside && (best == 0 || root.size() > best_length)) {
      best = letter;
      best_length = root.size();
    }
  }
  DosCwd cwd;
  if (best == 0) {
    cwd.drive = drives.lowest();
    return cwd;
  }
  cwd.drive = best;
  std::string dir;
  std::size_t start = best_length;
  while (start < here.size()) {
    while (start < here.size() && here[start] == '/') ++start;
    std::size_t end = here.find('/', start);
    if (end == std::string::npos) end = here.size();
    if (end == start) break;
    const std::string_view component(here.data() + start, end - start);
    if (!is_valid_8_3(component)) {
      throw std::invalid_argument("the current directory " + here + " holds '" +
                                  std::string(component) +
                                  "', which is not a DOS 8.3 name, below drive " +
                                  std::string{best, ':'});
    }
    dir += '\\';
    dir += upper(component);
    start = end;
  }
  cwd.dirs[best] = dir.empty() ? "\\" : dir;
  return cwd;
}

// ---- HostFileSystem ----

std::string HostFileSystem::Location::host_path() const {
  return name.empty() ? dir : join(dir, name);
}

HostFileSystem::HostFileSystem(DriveMap drives) : drives_(std::move(drives)) {}

HostFileSystem::Location HostFileSystem::locate(const std::string& path) const {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') fail(DosFailure::BadFileName);
  if (!drives_.contains(path[0])) fail(DosFailure::PathNotFound);
  Location at;
  at.dir = drives_.host_of(path[0]);
  at.found = true;

  std::vector<std::string> components;
  std::size_t start = 3;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(upper(std::string_view(path).substr(start, end - start)));
    start = end + 1;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool known_dir = false;
    bool* dir_flag = i + 1 == components.size() ? nullptr : &known_dir;
    const auto entry = find_entry(at.dir, components[i], dir_flag);
    if (i + 1 == components.size()) {
      at.name = entry.value_or(components[i]);
      at.found = entry.has_value();
      break;
    }
    if (!entry) fail(DosFailure::PathNotFound);
    // An entry found by the directory scan has not been looked at yet.
    if (!known_dir && !is_directory(join(at.dir, *entry))) fail(DosFailure::PathNotFound);
    at.dir = join(at.dir, *entry);
  }
  return at;
}

std::unique_ptr<File> HostFileSystem::open(const std::string& path, OpenMode mode) {
  const Location at = locate(path);
  if (at.name.empty()) fail(DosFailure::AccessError);  // a drive root is no file
  HostFile::Setup setup;
  setup.mode = mode;
  setup.dir = at.dir;
  setup.target = at.host_path();
  if (at.found && is_directory(setup.target)) fail(DosFailure::AccessError);

  switch (mode) {
    case OpenMode::Read:
      if (!at.found) fail(DosFailure::FileNotFound);
      setup.fd = open_retrying(setup.target, O_RDONLY);
      if (setup.fd < 0) fail(errno);
      break;

    case OpenMode::Write: {
      mode_t permissions = 0666;
      if (at.found) {
        // The new bytes replace the file by a rename, which would pass over a
        // file that may not be written; ask the file itself first.
        const int probe = open_retrying(setup.target, O_WRONLY | O_NONBLOCK);
        if (probe < 0) fail(errno);
        struct stat st {};
        if (::fstat(probe, &st) == 0) permissions = st.st_mode & 07777;
        ::close(probe);
      }
      setup.temporary = write_temporary(at.dir, at.name);
      unlink_if_there(setup.temporary);
      setup.fd = open_retrying(setup.temporary, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (setup.fd < 0) fail(errno);
      if (at.found) (void)::fchmod(setup.fd, permissions);
      setup.writable = true;
      break;
    }

    case OpenMode::Scratch:
      setup.fd = open_retrying(setup.target, O_RDWR | O_CREAT | O_TRUNC, 0666);
      if (setup.fd < 0) fail(errno);
      setup.writable = true;
      break;

    case OpenMode::Append:
      setup.fd = open_retrying(setup.target, O_RDWR | O_CREAT, 0666);
      if (setup.fd < 0) fail(errno);
      setup.writable = true;
      setup.created = !at.found;
      break;

    case OpenMode::Record:
      setup.fd = open_retrying(setup.target, O_RDWR | O_CREAT, 0666);
      setup.writable = setup.fd >= 0;
      setup.created = setup.fd >= 0 && !at.found;
      if (setup.fd < 0) {
        const int error = errno;
        // A file the board may only read is still read by record.
        if (at.found && (error == EACCES || error == EROFS)) {
          setup.fd = open_retrying(setup.target, O_RDONLY);
        }
        if (setup.fd < 0) fail(error);
      }
      break;
  }
  return std::make_unique<HostFile>(std::move(setup));
}

void HostFileSystem::rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || upper(from[0]) != upper(to[0])) {
    fail(DosFailure::RenameAcrossDisks);
  }
  const Location source = locate(from);
  const Location target = locate(to);
  if (source.name.empty() || !source.found) fail(DosFailure::FileNotFound);
  if (target.name.empty() || target.found) fail(DosFailure::FileAlreadyExists);
  const std::string old_path = source.host_path();
  const std::string new_path = target.host_path();

  // The target must never be replaced, even when it appears after the look
  // above; plain rename(2) would replace it, and between two hard links of one
  // file it would even report success and change nothing.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) fail(error);
    // The host file system takes no flags: a hard link refuses an existing
    // target just as well.
    if (::link(old_path.c_str(), new_path.c_str()) != 0) fail(errno);
    if (::unlink(old_path.c_str()) != 0) {
      const int unlink_error = errno;
      ::unlink(new_path.c_str());
      fail(unlink_error);
    }
  }
  sync_directory(target.dir);
  if (source.dir != target.dir) sync_directory(source.dir);
}

void HostFileSystem::remove(const std::string& path) {
  const Location at = locate(path);
  if (at.name.empty() || !at.found) fail(DosFailure::FileNotFound);
  // No flush of the directory: a deletion lost to a power cut leaves only a
  // backup or a temporary that the next run replaces or removes, and the
  // files written next in the same directory flush it anyway.
  if (::unlink(at.host_path().c_str()) != 0) fail(errno);
}

void HostFileSystem::link(const std::string& from, const std::string& to) {
  const Location source = locate(from);
  const Location target = locate(to);
  if (source.name.empty() || !source.found) fail(DosFailure::FileNotFound);
  if (target.name.empty()) fail(DosFailure::AccessError);
  const std::string old_path = source.host_path();
  const std::string new_path = target.host_path();

  struct stat old_st {};
  if (::stat(old_path.c_str(), &old_st) != 0) fail(errno);
  if (S_ISDIR(old_st.st_mode)) fail(DosFailure::AccessError);
  if (target.found) {
    struct stat new_st {};
    if (::stat(new_path.c_str(), &new_st) == 0) {
      if (S_ISDIR(new_st.st_mode)) fail(DosFailure::AccessError);
      // Already the same file: renaming a link over it would do nothing and
      // leave the temporary behind.
      if (new_st.st_dev == old_st.st_dev && new_st.st_ino == old_st.st_ino) return;
    }
  }

  const std::string temporary = link_temporary(target.dir, target.name);
  unlink_if_there(temporary);
  if (::link(old_path.c_str(), temporary.c_str()) != 0) {
    const int error = errno;
    if (error != EXDEV && error != EPERM && error != EMLINK && error != ENOTSUP) fail(error);
    copy_file(old_path, temporary);
  }
  if (::rename(temporary.c_str(), new_path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(error);
  }
  sync_directory(target.dir);
}

bool HostFileSystem::exists(const std::string& path) { return locate(path).found; }

namespace {

// An flock() on its own open file description: another run's lock on the
// same file conflicts, and the lock goes with the process.
class HostLock : public Lock {
 public:
  explicit HostLock(int fd) : fd_(fd) {}
  ~HostLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Lock> HostFileSystem::lock(const std::string& path) {
  const Location at = locate(path);
  if (!at.found) fail(DosFailure::FileNotFound);
  int fd = ::open(at.host_path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) fail(DosFailure::PermissionDenied);
    fail(error);
  }
  return std::make_unique<HostLock>(fd);
}

}  // namespace listomat

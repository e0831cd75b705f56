#include "io/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "io/ascii.h"
#include "io/descriptor.h"
#include "io/dos_path.h"
#include "io/host_errors.h"
#include "io/tuning.h"

namespace listomat {

namespace {

[[noreturn]] void fail(DosFailure failure) { throw DosError(failure); }

// The names in a directory, read straight from the kernel into a buffer on
// the stack: no stream to allocate, and no lookup of the directory itself.
class DirectoryReader {
 public:
  explicit DirectoryReader(const std::string& dir)
      : dir_(dir), fd_(retry_interrupted(
            [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {
    if (!fd_) fail_with(errno, dir, false);
  }

  // The next entry's name, or nothing at the end.
  std::optional<std::string_view> next() {
    while (at_ >= filled_) {
      const ssize_t got = ::getdents64(fd_.get(), buffer_, sizeof buffer_);
      if (got < 0) {
        if (errno == EINTR) {
          throw_if_interrupted("");
          continue;
        }
        fail_with(errno, dir_, false);
      }
      if (got == 0) return std::nullopt;
      filled_ = static_cast<std::size_t>(got);
      at_ = 0;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + at_);
    at_ += entry->d_reclen;
    return std::string_view(entry->d_name);
  }

 private:
  std::string dir_;
  Descriptor fd_;
  alignas(dirent64) char buffer_[8192];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// Every 8.3 host name in `dir` whose letters match `dos_name`, in byte order.
std::vector<std::string> matching_entries(const std::string& dir, const std::string& dos_name) {
  std::vector<std::string> found;
  DirectoryReader reader(dir);
  while (const auto name = reader.next()) {
    if (is_valid_8_3(*name) && same_letters(*name, dos_name)) found.emplace_back(*name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The directory a host path reaches, links followed; nothing when nothing
// is there or it is no directory. Any other failure is one.
std::optional<HostNames::Directory> directory_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail_with(errno, path, false);
  }
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  return HostNames::Directory{path, id_of(st), st};
}

// The directory named `component` inside `dir`.
HostNames::Directory step_into(const HostNames::Directory& dir, const std::string& component) {
  // The exact upper-case spelling spares reading the whole directory,
  // which on a board may hold a thousand areas.
  const std::string dos_name = ascii_upper(component);
  if (is_valid_8_3(dos_name)) {
    const std::string exact = join_host_path(dir.host, dos_name);
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return {exact, id_of(st), st};
      if (S_ISLNK(st.st_mode)) {
        if (const auto linked = directory_at(exact)) return *linked;
      }
    }
  }
  const std::vector<std::string> found = matching_entries(dir.host, dos_name);
  if (found.empty()) fail(DosFailure::PathNotFound);
  const auto next = directory_at(join_host_path(dir.host, found.front()));
  if (!next) fail(DosFailure::PathNotFound);
  return *next;
}

// "C:\FILES\UTIL\" and "C:\FILES\UTIL" -> "C:\FILES\UTIL"; "C:\" stays.
std::string without_trailing_backslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::string join_host_path(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostNames::Location::host_path() const {
  return name.empty() ? dir.host : join_host_path(dir.host, name);
}

void HostNames::check_drive(const std::string& path) const {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') fail(DosFailure::BadFileName);
  if (!drives_.contains(path[0])) fail(DosFailure::PathNotFound);
}

// The directory one step below the one that holds it, found as that one was.
HostNames::Directory HostNames::find_directory(const std::string& path) {
  if (path.size() <= 3) {
    // A drive whose directory is not there has nothing on it: no directory
    // below its root, and at its root no file.
    const std::string& root = drives_.host_of(path[0]);
    if (const auto dir = directory_at(root)) return *dir;
    return Directory{root, FileId{}, {}};
  }
  const std::size_t slash = path.rfind('\\');
  const Directory parent = locate_directory(path.substr(0, slash <= 2 ? 3 : slash));
  if (parent.id == FileId{}) fail(DosFailure::PathNotFound);
  return step_into(parent, path.substr(slash + 1));
}

HostNames::Directory HostNames::locate_directory(const std::string& given) {
  check_drive(given);
  const std::string path = without_trailing_backslash(given);
  const std::string key = ascii_upper(path);
  if (tuning().directories) {
    const MutexLock lock(mutex_);
    if (const Directory* known = directories_.find(key)) return *known;
  }
  Directory dir = find_directory(path);
  // The root of a drive with nothing on it is looked for again next time.
  if (dir.id == FileId{}) return dir;
  const MutexLock lock(mutex_);
  directories_.put(key, dir);
  return dir;
}

HostNames::Named HostNames::named(const std::string& path, std::size_t slash) {
  Named n;
  n.dir = locate_directory(slash <= 2 ? path.substr(0, 3) : path.substr(0, slash));
  const std::string component = path.substr(slash + 1);
  if (is_hidden_name(component)) {
    n.name = component;  // the run's own names are spelt as it writes them
    n.hidden = true;
    return n;
  }
  n.dos_name = ascii_upper(component);
  n.key = n.dir.host + '/' + n.dos_name;
  const MutexLock lock(mutex_);
  if (const std::string* known = spellings_.find(n.key)) n.name = *known;
  return n;
}

void HostNames::remember_spelling(const std::string& key, const std::string& name) {
  const MutexLock lock(mutex_);
  spellings_.put(key, name);
}

std::string HostNames::remembered_host_path(const std::string& path) {
  check_drive(path);
  const std::size_t slash = path.rfind('\\');
  if (slash + 1 >= path.size()) return {};
  const Named n = named(path, slash);
  if (!n.hidden && !tuning().spellings) return {};
  return n.name.empty() ? std::string() : join_host_path(n.dir.host, n.name);
}

HostNames::Location HostNames::locate(const std::string& path) {
  check_drive(path);
  Location at;
  const std::size_t slash = path.rfind('\\');
  if (slash + 1 >= path.size()) {  // a drive root, or a path ending in a backslash
    at.dir = locate_directory(path);
    at.st = at.dir.st;
    at.found = at.st.st_mode != 0;
    at.looked = at.found;
    return at;
  }
  const Named n = named(path, slash);
  at.dir = n.dir;
  at.name = n.name;
  if (n.hidden) {
    at.found = ::lstat(at.host_path().c_str(), &at.st) == 0;
    at.looked = at.found;
    return at;
  }
  if (tuning().spellings && !at.name.empty() && ::lstat(at.host_path().c_str(), &at.st) == 0) {
    at.found = true;  // the spelling this run met it under, still there
    at.looked = true;
    return at;
  }
  std::vector<std::string> found;
  try {
    found = matching_entries(at.dir.host, n.dos_name);
  } catch (const DosError& error) {
    // A drive whose directory is not there (a CD-ROM not mounted) has nothing on it.
    if (error.failure() != DosFailure::PathNotFound || at.dir.host != drives_.host_of(path[0])) {
      throw;
    }
  }
  if (found.size() > 1) {
    std::string names;
    for (const std::string& name : found) names += (names.empty() ? "" : " and ") + name;
    throw DosError(DosFailure::SeveralHostNames).with_reason(names + " in " + at.dir.host);
  }
  if (found.empty()) {
    // Made anew under the spelling it had, else the upper-case DOS name; that
    // spelling answers the next lookup.
    if (at.name.empty()) at.name = n.dos_name;
    at.found = false;
  } else {
    at.name = found.front();
    at.found = true;
  }
  remember_spelling(n.key, at.name);
  return at;
}

}  // namespace listomat

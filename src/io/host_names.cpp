#include "io/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "io/ascii.h"
#include "io/descriptor.h"
#include "io/dos_path.h"
#include "io/file_system.h"
#include "io/host_errors.h"

namespace listomat {

namespace {

[[noreturn]] void fail(DosFailure failure) { throw DosError(failure); }

// The names in a directory, read straight from the kernel into a buffer on
// the stack: no stream to allocate, and no look at the directory itself.
class DirectoryReader {
 public:
  explicit DirectoryReader(const std::string& dir)
      : fd_(retry_interrupted(
            [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {
    if (!fd_) fail_with(errno, false);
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
        fail_with(errno, false);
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
  Descriptor fd_;
  alignas(dirent64) char buffer_[8192];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

thread_local HostNames::ReadOnce* t_read_once = nullptr;

// Hands `take` every 8.3 host name in `dir`, as the directory lists them.
template <typename Take>
void for_each_8_3_name(const std::string& dir, Take take) {
  DirectoryReader reader(dir);
  while (const auto name = reader.next()) {
    if (is_valid_8_3(*name)) take(*name);
  }
}

// Every 8.3 host name in `dir` whose letters match `dos_name`, in byte order.
std::vector<std::string> matching_entries(const std::string& dir, const std::string& dos_name) {
  std::vector<std::string> found;
  const auto take = [&](std::string_view name) {
    if (same_letters(name, dos_name)) found.emplace_back(name);
  };
  if (HostNames::ReadOnce* once = HostNames::ReadOnce::current()) {
    for (const std::string& name : once->names_in(dir)) take(name);
  } else {
    for_each_8_3_name(dir, take);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "C:\FILES\UTIL" -> "FILES", "UTIL".
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> components;
  for (std::size_t start = 3; start < path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

HostNames::ReadOnce::ReadOnce() : outer_(t_read_once) { t_read_once = this; }

HostNames::ReadOnce::~ReadOnce() { t_read_once = outer_; }

HostNames::ReadOnce* HostNames::ReadOnce::current() { return t_read_once; }

const std::vector<std::string>& HostNames::ReadOnce::names_in(const std::string& dir) {
  const auto known = read_.find(dir);
  if (known != read_.end()) return known->second;
  std::vector<std::string> names;
  for_each_8_3_name(dir, [&](std::string_view name) { names.emplace_back(name); });
  return read_.emplace(dir, std::move(names)).first->second;
}

std::string join_host_path(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostNames::Location::host_path() const {
  return name.empty() ? dir : join_host_path(dir, name);
}

void HostNames::check_drive(const std::string& path) const {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') fail(DosFailure::BadFileName);
  if (!drives_.contains(path[0])) fail(DosFailure::PathNotFound);
}

std::string HostNames::locate_directory(const std::string& path, struct stat* seen) {
  check_drive(path);
  if (seen != nullptr) seen->st_mode = 0;
  const std::string key = ascii_upper(path);
  {
    const std::lock_guard<std::mutex> guard(directories_mutex_);
    if (const std::string* known = directories_.find(key)) return *known;
  }
  std::string dir = drives_.host_of(path[0]);
  for (const std::string& component : components_of(path)) {
    if (seen != nullptr) seen->st_mode = 0;  // what is seen is the last one's
    // The exact upper-case spelling spares reading the whole directory,
    // which on a board may hold a thousand areas.
    const std::string dos_name = ascii_upper(component);
    const std::string exact = join_host_path(dir, dos_name);
    if (is_valid_8_3(dos_name)) {
      struct stat st {};
      if (::lstat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (seen != nullptr) *seen = st;
        // A plain directory, no link: its real path is its parent's and its
        // name, known without another look.
        const std::string real = join_host_path(real_directory(dir), dos_name);
        const std::lock_guard<std::mutex> guard(real_directories_mutex_);
        real_directories_.put(exact, real);
        dir = exact;
        continue;
      }
      if (S_ISLNK(st.st_mode) && is_directory(exact)) {
        if (seen != nullptr) *seen = st;
        dir = exact;
        continue;
      }
    }
    const std::vector<std::string> found = matching_entries(dir, dos_name);
    if (found.empty()) fail(DosFailure::PathNotFound);
    const std::string next = join_host_path(dir, found.front());
    if (!is_directory(next)) fail(DosFailure::PathNotFound);
    dir = next;
  }
  const std::lock_guard<std::mutex> guard(directories_mutex_);
  directories_.put(key, dir);
  return dir;
}

std::string HostNames::real_directory(const std::string& dir) {
  {
    const std::lock_guard<std::mutex> guard(real_directories_mutex_);
    if (const std::string* known = real_directories_.find(dir)) return *known;
  }
  std::string resolved = dir;
  // A plain directory (no link) lies where its parent's real path says: one
  // look at it, where resolving the whole path looks at every component.
  const std::size_t slash = dir.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view() : std::string_view(dir).substr(slash + 1);
  struct stat st {};
  if (slash != std::string::npos && slash > 0 && !last.empty() && last != "." && last != ".." &&
      ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    resolved = join_host_path(real_directory(dir.substr(0, slash)), std::string(last));
  } else if (char* real = ::realpath(dir.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  const std::lock_guard<std::mutex> guard(real_directories_mutex_);
  real_directories_.put(dir, resolved);
  return resolved;
}

// The slots are made as names come, in their room taken at once: a run of a
// few areas touches the memory of a few slots, and no slot ever moves.
HostNames::Recent::Recent() : buckets_(kBuckets, kEmpty) { slots_.reserve(kMost); }

std::size_t HostNames::Recent::bucket_of(const std::string& key, std::size_t hash) const {
  std::size_t b = hash & (kBuckets - 1);
  while (buckets_[b] != kEmpty) {
    const Slot& slot = slots_[static_cast<std::size_t>(buckets_[b])];
    if (slot.hash == hash && slot.key == key) break;
    b = (b + 1) & (kBuckets - 1);
  }
  return b;
}

// Empties a bucket, and moves back into the gap each entry after it that
// would no longer be found across the gap: one whose own bucket does not
// lie between the gap and where it is.
void HostNames::Recent::erase_bucket(std::size_t bucket) {
  std::size_t gap = bucket;
  for (std::size_t b = (gap + 1) & (kBuckets - 1); buckets_[b] != kEmpty;
       b = (b + 1) & (kBuckets - 1)) {
    const std::size_t home = slots_[static_cast<std::size_t>(buckets_[b])].hash & (kBuckets - 1);
    const bool still_found = gap <= b ? (gap < home && home <= b) : (gap < home || home <= b);
    if (still_found) continue;
    buckets_[gap] = buckets_[b];
    gap = b;
  }
  buckets_[gap] = kEmpty;
}

const std::string* HostNames::Recent::find(const std::string& key) const {
  const std::size_t b = bucket_of(key, std::hash<std::string>{}(key));
  if (buckets_[b] == kEmpty) return nullptr;
  return &slots_[static_cast<std::size_t>(buckets_[b])].value;
}

void HostNames::Recent::put(const std::string& key, const std::string& value) {
  const std::size_t hash = std::hash<std::string>{}(key);
  std::size_t b = bucket_of(key, hash);
  if (buckets_[b] != kEmpty) {  // known: updated in place
    slots_[static_cast<std::size_t>(buckets_[b])].value = value;
    return;
  }
  if (slots_.size() < kMost) {
    slots_.emplace_back();
  } else {  // the oldest entry goes
    const Slot& old = slots_[oldest_];
    erase_bucket(bucket_of(old.key, old.hash));
    b = bucket_of(key, hash);
  }
  Slot& slot = slots_[oldest_];
  // Assigned, not replaced: the texts keep the room the slot had.
  slot.key = key;
  slot.value = value;
  slot.hash = hash;
  buckets_[b] = static_cast<std::int16_t>(oldest_);
  oldest_ = (oldest_ + 1) % kMost;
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
  n.key = n.dir + '/' + n.dos_name;
  const std::lock_guard<std::mutex> guard(spellings_mutex_);
  if (const std::string* known = spellings_.find(n.key)) n.name = *known;
  return n;
}

std::string HostNames::remembered_host_path(const std::string& path) {
  check_drive(path);
  const std::size_t slash = path.rfind('\\');
  if (slash + 1 >= path.size()) return {};
  const Named n = named(path, slash);
  return n.name.empty() ? std::string() : join_host_path(n.dir, n.name);
}

HostNames::Location HostNames::locate(const std::string& path) {
  check_drive(path);
  Location at;
  const std::size_t slash = path.rfind('\\');
  if (slash + 1 >= path.size()) {  // a drive root, or a path ending in a backslash
    at.dir = locate_directory(path, &at.st);
    at.found = true;
    at.looked = at.st.st_mode != 0;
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
  const std::string& dos_name = n.dos_name;
  const std::string& key = n.key;
  if (!at.name.empty() && ::lstat(at.host_path().c_str(), &at.st) == 0) {
    at.found = true;  // the spelling this run met it under, still there
    at.looked = true;
    return at;
  }
  std::vector<std::string> found;
  try {
    found = matching_entries(at.dir, dos_name);
  } catch (const DosError& error) {
    // A drive whose directory is not there (a CD-ROM not mounted) has nothing on it.
    if (error.failure() != DosFailure::PathNotFound || at.dir != drives_.host_of(path[0])) throw;
  }
  if (found.size() > 1) fail(DosFailure::SeveralHostNames);
  const std::lock_guard<std::mutex> guard(spellings_mutex_);
  if (found.empty()) {
    // Made anew under the spelling it had, else the upper-case DOS name; that
    // spelling answers the next look.
    if (at.name.empty()) at.name = dos_name;
    spellings_.put(key, at.name);
    at.found = false;
  } else {
    at.name = found.front();
    at.found = true;
    spellings_.put(key, at.name);
  }
  return at;
}

}  // namespace listomat

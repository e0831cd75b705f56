#include "io/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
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

// A directory stream closed whatever happens to the scan.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& dir) {
    for (;;) {
      stream_ = ::opendir(dir.c_str());
      if (stream_ != nullptr) return;
      if (errno != EINTR) fail_with(errno, false);
      throw_if_interrupted("");
    }
  }
  ~DirectoryStream() { ::closedir(stream_); }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // The next entry's name, or nothing at the end.
  std::optional<std::string_view> next() {
    errno = 0;
    const dirent* entry = ::readdir(stream_);
    if (entry == nullptr) {
      if (errno != 0) fail_with(errno, false);
      return std::nullopt;
    }
    return std::string_view(entry->d_name);
  }

 private:
  DIR* stream_ = nullptr;
};

// Every 8.3 host name in `dir` whose letters match `dos_name`, in byte order.
std::vector<std::string> matching_entries(const std::string& dir, const std::string& dos_name) {
  std::vector<std::string> found;
  DirectoryStream stream(dir);
  while (const auto name = stream.next()) {
    if (is_valid_8_3(*name) && same_letters(*name, dos_name)) found.emplace_back(*name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string join_host_path(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostNames::Location::host_path() const {
  return name.empty() ? dir : join_host_path(dir, name);
}

HostNames::Location HostNames::locate(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') fail(DosFailure::BadFileName);
  if (!drives_.contains(path[0])) fail(DosFailure::PathNotFound);
  Location at;
  at.dir = drives_.host_of(path[0]);
  at.found = true;

  std::vector<std::string> components;
  for (std::size_t start = 3; start < path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    if (last && is_hidden_name(components[i])) {
      // The run's own names are spelt as it writes them.
      at.name = components[i];
      struct stat st {};
      at.found = ::lstat(at.host_path().c_str(), &st) == 0;
      return at;
    }
    const std::string dos_name = ascii_upper(components[i]);
    if (last) {
      const std::vector<std::string> found = matching_entries(at.dir, dos_name);
      if (found.size() > 1) fail(DosFailure::SeveralHostNames);
      const std::string key = at.dir + '/' + dos_name;
      const std::lock_guard<std::mutex> guard(spellings_mutex_);
      if (found.empty()) {
        const auto known = spellings_.find(key);
        at.name = known != spellings_.end() ? known->second : dos_name;
        at.found = false;
      } else {
        at.name = found.front();
        at.found = true;
        spellings_[key] = at.name;
      }
      return at;
    }
    // A directory on the way: the exact upper-case spelling spares reading
    // the whole directory, which on a board may hold a thousand areas.
    const std::string exact = join_host_path(at.dir, dos_name);
    if (is_valid_8_3(dos_name) && is_directory(exact)) {
      at.dir = exact;
      continue;
    }
    const std::vector<std::string> found = matching_entries(at.dir, dos_name);
    if (found.empty()) fail(DosFailure::PathNotFound);
    const std::string next = join_host_path(at.dir, found.front());
    if (!is_directory(next)) fail(DosFailure::PathNotFound);
    at.dir = next;
  }
  return at;
}

}  // namespace listomat

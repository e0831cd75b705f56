#include "io/drive_map.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "io/ascii.h"

namespace listomat {

namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The real path of a host path, or nothing when it cannot be resolved
// (errno says why).
std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Where a directory that is not there would lie: the real path of the
// deepest directory above it that is there, then the rest as it was given.
std::string where_it_would_lie(const std::string& dir) {
  std::string head = dir;
  std::string rest;
  for (;;) {
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    const std::size_t slash = head.rfind('/');
    const std::string last = slash == std::string::npos ? head : head.substr(slash + 1);
    rest = rest.empty() ? last : last + "/" + rest;
    head = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
    if (const auto real = real_path(head)) return (*real == "/" ? "" : *real) + "/" + rest;
    if (head == "." || head == "/") return dir;
  }
}

}  // namespace


void DriveMap::add(char letter, const std::string& host_dir) {
  const char drive = ascii_upper(letter);
  if (drive < 'A' || drive > 'Z') {
    throw std::invalid_argument(std::string("drive letter '") + letter + "' is not a letter A to Z");
  }
  if (drives_.count(drive) != 0) {
    throw std::invalid_argument(std::string("drive ") + drive + ": is mapped twice");
  }
  std::optional<std::string> resolved = real_path(host_dir);
  if (!resolved) {
    const int error = errno;
    // Nothing under the name (a CD-ROM not mounted, a board not yet
    // copied): a drive with nothing on it, whose files are looked for there
    // each time, so a directory made meanwhile is found.
    if (error == ENOENT || error == ENOTDIR) {
      drives_[drive] = where_it_would_lie(host_dir);
      return;
    }
    throw std::invalid_argument(std::string("drive ") + drive + ": host directory " + host_dir +
                                " cannot be reached: " + std::strerror(error));
  }
  if (!is_directory(*resolved)) {
    throw std::invalid_argument(std::string("drive ") + drive + ": host path " + host_dir +
                                " is not a directory");
  }
  drives_[drive] = std::move(*resolved);
}

bool DriveMap::contains(char letter) const { return drives_.count(ascii_upper(letter)) != 0; }

const std::string& DriveMap::host_of(char letter) const { return drives_.at(ascii_upper(letter)); }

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
    cwd.outside_every_drive = here;
    for (const auto& [letter, root] : drives.drives()) {
      cwd.drive_map += (cwd.drive_map.empty() ? "" : ", ") + std::string{letter, ':'} + " = " + root;
    }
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
    dir += ascii_upper(component);
    start = end;
  }
  cwd.dirs[best] = dir.empty() ? "\\" : dir;
  return cwd;
}

}  // namespace listomat

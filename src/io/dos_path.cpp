#include "io/dos_path.h"

#include <vector>

#include "io/ascii.h"
#include "io/dos_error.h"

namespace listomat {

namespace {

constexpr std::size_t kMaxPathLength = 128;
constexpr std::size_t kMaxName = 8;
constexpr std::size_t kMaxExtension = 3;


bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters no DOS name may hold. A space is refused too: no name the board
// can type holds one, and a host entry with one could never be reached again.
bool is_bad_character(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code < 32) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<': case '=':
    case '>': case '[': case ']': case '|': case '*': case '?': case ' ':
    case '\\': case '/':
      return true;
    default:
      return false;
  }
}

[[noreturn]] void bad_name() { throw DosError(DosFailure::BadFileName); }

// One component forced into 8.3 form: upper case, a ninth name character
// without a dot starts the extension, an extension is cut to three and a name
// part before a dot is cut to eight.
std::string force_8_3(std::string_view component) {
  std::string name;
  std::string extension;
  bool dotted = false;
  for (char c : component) {
    if (c == '.') {
      if (dotted) bad_name();
      dotted = true;
      continue;
    }
    if (is_bad_character(c)) bad_name();
    c = ascii_upper(c);
    if (dotted) {
      extension += c;
    } else if (name.size() < kMaxName) {
      name += c;
    } else if (component.find('.') == std::string_view::npos) {
      // No dot follows: the overflow becomes the extension.
      extension += c;
    }
    // else: a name part longer than eight before a dot; the extra is dropped.
  }
  if (name.empty()) bad_name();
  if (extension.size() > kMaxExtension) extension.resize(kMaxExtension);
  return extension.empty() ? name : name + '.' + extension;
}

// A path as normalising leaves it: "X:\" and upper-case 8.3 components, each
// as forcing it into 8.3 form leaves it. Most paths the run builds are such,
// and are taken as they are.
bool is_normal(std::string_view path) {
  if (path.size() < 3 || path.size() > kMaxPathLength || path[0] < 'A' || path[0] > 'Z' ||
      path[1] != ':' || path[2] != '\\') {
    return false;
  }
  if (path.size() == 3) return true;
  for (std::size_t start = 3; start <= path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!is_valid_8_3(component)) return false;  // also "", "." and ".."
    for (char c : component) {
      if (c >= 'a' && c <= 'z') return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string DosCwd::current_directory() const {
  const auto found = dirs.find(ascii_upper(drive));
  std::string dir = found == dirs.end() || found->second.empty() ? "\\" : found->second;
  return std::string{ascii_upper(drive), ':'} + dir;
}

std::string normalise_dos_path(std::string_view path, const DosCwd& cwd) {
  if (is_normal(path)) return std::string(path);
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  if (path.empty()) bad_name();

  char drive = ascii_upper(cwd.drive);
  if (path.size() >= 2 && path[1] == ':') {
    if (!is_letter(path[0])) bad_name();
    drive = ascii_upper(path[0]);
    path.remove_prefix(2);
  }

  // A relative path starts from the drive's current directory.
  std::string full;
  if (path.empty() || !is_separator(path.front())) {
    const auto found = cwd.dirs.find(drive);
    if (found != cwd.dirs.end()) full = found->second;
    full += '\\';
  }
  full += path;

  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = start;
    while (end < full.size() && !is_separator(full[end])) ++end;
    const std::string_view component(full.data() + start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // ".." never leaves the drive.
      if (parts.empty()) throw DosError(DosFailure::PathNotFound);
      parts.pop_back();
      continue;
    }
    parts.push_back(force_8_3(component));
  }

  std::string result{drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += '\\';
    result += parts[i];
  }
  if (result.size() > kMaxPathLength) bad_name();
  return result;
}

std::string dos_8_3_form(std::string_view component) { return force_8_3(component); }

bool is_valid_8_3(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kMaxName) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > kMaxExtension) return false;
    if (extension.find('.') != std::string_view::npos) return false;
  }
  for (char c : name) {
    if (c != '.' && is_bad_character(c)) return false;
  }
  return true;
}

}  // namespace listomat

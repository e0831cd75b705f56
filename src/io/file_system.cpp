/*
 * Works on path text and on FileInfo records already gathered, without touching the disk. The path
 * functions split at the last backslash only, so they rely on normalised DOS paths. hidden_name
 * and is_hidden_name share one name format and have to change together.
 */
#include "io/file_system.h"

#include <sys/stat.h>

#include "io/ascii.h"
#include "io/dos_path.h"

namespace listomat {

std::string not_a_file_reason(std::uint32_t mode, const std::string& host_path) {
  // These macros read the file type bits, so mode must be a full st_mode; permission bits alone
  // would end as "something else".
  const char* what = S_ISDIR(mode)                      ? "a directory"
                     : S_ISFIFO(mode)                   ? "a FIFO"
                     : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
                     : S_ISSOCK(mode)                   ? "a socket"
                                                        : "something else";
  return std::string(what) + ", not a file: " + host_path;
}

DosError not_a_regular_file(const FileInfo& info) {
  const DosError error(DosFailure::AccessError);
  if (info.host.empty()) return error;
  return error.with_reason((info.is_directory ? "a directory" : "no regular file") +
                           std::string(", not a file: ") + info.host);
}

DosError may_not_write(const FileInfo& info) {
  const DosError error(DosFailure::AccessError);
  if (info.host.empty()) return error;
  return error.with_reason("permission denied: " + info.host);
}

bool same_file(const FileInfo& a, const FileInfo& b) {
  // Equal ids catch two different names of one file. Both must exist, because ids left at their
  // zero defaults would compare equal.
  if (a.exists && b.exists && a.id == b.id) return true;
  // Covers a name that does not exist yet: same directory, same name. Empty names never match.
  return a.directory == b.directory && !a.name.empty() && same_letters(a.name, b.name);
}

std::string directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return {};
  // A slash at index 2 is the root's own and is kept: "C:\X" gives "C:\", while "C:\FILES\X", with
  // its slash at 8, gives "C:\FILES".
  if (slash <= 2) return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}

std::string hidden_name(std::string_view path, std::string_view tag) {
  const std::size_t slash = path.rfind('\\');
  const std::string_view dir = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string hidden(dir);
  hidden += ".~";
  hidden += name;
  hidden += '.';
  hidden += tag;
  return hidden;
}

// A path ending in a backslash gives an empty string.
std::string last_component(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_hidden_name(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // ".~" + an 8.3 name + "." + a tag of letters and digits: nothing else,
  // so no text from outside can pass for one and reach past its directory.
  if (name.size() < 5 || name[0] != '.' || name[1] != '~') return false;
  // The last dot starts the tag, since the inner name may hold one: in ".~SFFILES.BBS.lmtmp" it is
  // at 13, leaving "SFFILES.BBS" from 2.
  const std::size_t dot = name.rfind('.');
  if (dot <= 2 || dot + 1 == name.size()) return false;
  for (char c : name.substr(dot + 1)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  const std::string_view inner = name.substr(2, dot - 2);
  return is_valid_8_3(inner) && inner.find('/') == std::string_view::npos;
}

}  // namespace listomat

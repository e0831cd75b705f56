// The long-entry split: the entry is read once, front to back, and a line is
// ended before each continuation marker that lies at least 160 characters
// after the start of the line it would end.
#include "resort/long_entry.h"

namespace listomat {

std::vector<std::string> split_long_entry(std::string_view entry) {
  std::vector<std::string> lines;
  if (entry.size() < kLongEntry) {
    lines.emplace_back(entry);
    return lines;
  }
  // `start` is where the current line begins in the entry: position 0 for the
  // first line, the marker that opened it for every later one. A marker at
  // `i` breaks when it is 160 or more characters in: i + 1 >= 160 for the
  // first line (counted from position 1), i - start >= 160 for a later one
  // (counted from the character after its own marker).
  std::size_t start = 0;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] != kMarker) continue;
    const std::size_t counted = start == 0 ? i + 1 : i - start;
    if (counted >= kLongEntry) {
      lines.emplace_back(entry.substr(start, i - start));
      start = i;
    }
  }
  // The last piece is the entry's last line whatever its length, so each
  // character of the entry is written exactly once.
  lines.emplace_back(entry.substr(start));
  return lines;
}

}  // namespace listomat

#include "resort/entry_diff.h"

#include <algorithm>
#include <iterator>

#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "resort/write_back.h"

namespace listomat {

std::vector<std::string> entries_of(Channels& ch, std::string_view path, std::string bytes,
                                    long header_lines) {
  ch.open_copy(channel::kEntries, path, std::move(bytes));
  std::vector<std::string> entries;
  std::string line;
  for (long k = 0; !ch.at_end(channel::kEntries); ++k) {
    ch.read_line(channel::kEntries, line);
    if (k < header_lines) continue;
    if (!line.empty() && line[0] == kMarker && k > header_lines) {
      entries.back() += line;
    } else {
      entries.push_back(line);
    }
  }
  ch.close(channel::kEntries);
  return entries;
}

std::string entries_beyond(Channels& ch, std::string_view path, std::string more,
                           std::string less, long header_lines) {
  return entries_missing(ch, path, {std::move(more)}, std::move(less), header_lines);
}

std::string entries_missing(Channels& ch, std::string_view path,
                            const std::vector<std::string>& files, std::string listing,
                            long header_lines) {
  // Counted as multisets: an entry held m times in one and n times in the
  // other is held max(m, n) times by the two together, m - n times beyond.
  std::vector<std::string> held;
  for (const std::string& file : files) {
    std::vector<std::string> entries = entries_of(ch, path, file, header_lines);
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> both;
    std::set_union(held.begin(), held.end(), entries.begin(), entries.end(),
                   std::back_inserter(both));
    held = std::move(both);
  }
  std::vector<std::string> there = entries_of(ch, path, std::move(listing), header_lines);
  std::sort(there.begin(), there.end());
  std::vector<std::string> missing;
  std::set_difference(held.begin(), held.end(), there.begin(), there.end(),
                      std::back_inserter(missing));
  std::string lines;
  for (const std::string& entry : missing) {
    if (!entry.empty()) put_line(lines, entry);
  }
  return lines;
}

long lines_in(Channels& ch, std::string_view path, std::string text) {
  ch.open_copy(channel::kEntries, path, std::move(text));
  long lines = 0;
  std::string line;
  for (; !ch.at_end(channel::kEntries); ++lines) ch.read_line(channel::kEntries, line);
  ch.close(channel::kEntries);
  return lines;
}

std::string joined(std::string text, std::string_view more) {
  if (more.empty()) return text;
  while (!text.empty() && text.back() == kCtrlZ) text.pop_back();
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  text += more;
  return text;
}

}  // namespace listomat

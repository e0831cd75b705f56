/*
 * Compares listings as sorted multisets of entries and gives the surplus back as listing lines.
 * Bytes are read through the kEntries channel, which entries_of and lines_in each open and close
 * again, so one reading has to finish before the next begins. The set algorithms need both sides
 * sorted by the same order, which sorted_entries provides.
 */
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
    // The first body line has k equal to header_lines and is pushed even when it starts with the
    // marker; with a count of 0 or more, `entries` therefore holds something before back() is
    // used.
    if (!line.empty() && line[0] == kMarker && k > header_lines) {
      entries.back() += line;
    } else {
      entries.push_back(line);
    }
  }
  ch.close(channel::kEntries);
  return entries;
}

namespace {

std::vector<std::string> sorted_entries(Channels& ch, std::string_view path, std::string bytes,
                                        long header_lines) {
  std::vector<std::string> entries = entries_of(ch, path, std::move(bytes), header_lines);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// As multisets: an entry held m times in `a` and n times in `b` is held
// m - n times in the difference, max(m, n) times in the union.
std::vector<std::string> difference(const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

std::string entries_beyond(Channels& ch, std::string_view path, std::string more,
                           std::string less, long header_lines) {
  // An empty base makes every entry of `more` count as surplus.
  return entries_missing(ch, path, {{std::move(more), std::string()}}, std::move(less),
                         header_lines);
}

// An entry held 3 times in a file and once in its base came 2 times; if another file adds it once,
// the union keeps 2, and a listing holding it once leaves 1 to write.
std::string entries_missing(Channels& ch, std::string_view path,
                            const std::vector<Beyond>& files, std::string listing,
                            long header_lines) {
  std::vector<std::string> came;
  for (const Beyond& f : files) {
    const long headers = f.headed ? header_lines : 0;
    const std::vector<std::string> more =
        difference(sorted_entries(ch, path, f.file, headers),
                   sorted_entries(ch, path, f.base, headers));
    std::vector<std::string> both;
    // The union comes out sorted, as the next round and the final difference need it.
    std::set_union(came.begin(), came.end(), more.begin(), more.end(), std::back_inserter(both));
    came = std::move(both);
  }
  std::string lines;
  for (const std::string& entry :
       difference(came, sorted_entries(ch, path, std::move(listing), header_lines))) {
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
  // With nothing to add, `text` is returned untouched, Ctrl-Z bytes at its end included.
  if (more.empty()) return text;
  while (!text.empty() && text.back() == kCtrlZ) text.pop_back();
  // A lone CR or LF already counts as a line end here.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  text += more;
  return text;
}

}  // namespace listomat

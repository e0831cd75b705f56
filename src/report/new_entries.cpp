/*
 * Finds the entries added to a listing since its backup was sorted. Both listings are cut into
 * entries by the same rules; the backup's are then sorted and must stand at the head of the
 * listing's, and the tail after them is the result. A mismatch in headers or entries gives Changed
 * with no entries. NoBackup and Unread are not set here, only put into words.
 */
#include "report/new_entries.h"

#include <algorithm>
#include <string_view>

#include "board/listing_format.h"

namespace listomat {

std::vector<std::string> listing_entries(const std::vector<std::string>& lines,
                                         long header_lines) {
  std::vector<std::string> slots;
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // index and skip every line.
  const std::size_t first = static_cast<std::size_t>(std::max(header_lines, 0L));
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == kMarker && !slots.empty()) {
      slots.back() += line;  // joins the slot before, an empty one too
    } else {
      slots.push_back(line);
    }
  }
  // Empty slots go only after the joining: the lines "A", "" and a marker line give two entries,
  // where dropping the empty line first would glue the marker line to "A".
  std::erase_if(slots, [](const std::string& entry) { return entry.empty(); });
  return slots;
}

NewEntries new_entries(const std::vector<std::string>& listing,
                       const std::vector<std::string>& backup, long header_lines) {
  NewEntries found;
  const std::size_t headers =
      std::min(static_cast<std::size_t>(std::max(header_lines, 0L)), backup.size());
  if (listing.size() < headers || !std::equal(backup.begin(), backup.begin() + headers,
                                              listing.begin())) {
    found.known = NewEntries::Known::Changed;
    return found;
  }
  // The night's order: byte by byte as unsigned codes, a prefix first; the
  // sort is stable, and equal entries are the same bytes anyway.
  std::vector<std::string> sorted = listing_entries(backup, header_lines);
  std::stable_sort(sorted.begin(), sorted.end());
  std::vector<std::string> entries = listing_entries(listing, header_lines);
  if (entries.size() < sorted.size() ||
      !std::equal(sorted.begin(), sorted.end(), entries.begin())) {
    found.known = NewEntries::Known::Changed;
    return found;
  }
  // What is left keeps the listing's own order, unsorted.
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(sorted.size()));
  found.entries = std::move(entries);
  return found;
}

std::string not_known_text(const NewEntries& found) {
  switch (found.known) {
    case NewEntries::Known::Yes: return "";
    case NewEntries::Known::NoBackup: return "no FILE_LST.OLD: the night has not sorted the area yet";
    case NewEntries::Known::Changed:
      return "SFFILES.BBS is not last night's sorted listing with entries after it";
    case NewEntries::Known::Unread: return found.why;
  }
  return "";
}

}  // namespace listomat

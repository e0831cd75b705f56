/*
 * Converts an area's in-progress state to and from one fixed-size text slot. Formatting joins CRLF
 * lines and pads them with Ctrl-Z; parsing cuts that padding off, splits the rest into lines and
 * reads them by position, with the first line's prefix deciding which of the two forms it is. A
 * slot that cannot be read gives nullopt, just as an emptied one does, so a caller cannot tell the
 * two apart.
 */
#include "resort/progress_slot.h"

#include <charconv>
#include <vector>

#include "io/channels.h"

namespace listomat {

namespace {

// The views point into the caller's bytes and last only as long as those do. A final line end adds
// no empty line: "A\r\nB\r\n" gives just A and B.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Moves `text` past the number it read, so calls in a row walk through spaced fields: "2049
// 1835012" yields 2049 and leaves " 1835012" for the next call.
template <typename Number>
bool read_number(std::string_view& text, Number& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool starts_with(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word;
}

}  // namespace

std::string format_progress_slot(const ProgressSlot& r) {
  std::string text = "AREA " + std::to_string(r.area) + "\r\n";
  text += "DIRECTORY " + r.directory + "\r\n";
  if (r.knows_files) {
    text += "LISTING " + std::to_string(r.listing.device) + " " +
            std::to_string(r.listing.number) + " " + std::to_string(r.listing_size) + "\r\n";
    text += "SORTED " + std::to_string(r.sorted.device) + " " +
            std::to_string(r.sorted.number) + "\r\n";
  }
  // An area directory holds at most 60 characters, so the text always fits.
  text.resize(kRecordSlotSize, kCtrlZ);
  return text;
}

std::string empty_progress_slot() { return std::string(kRecordSlotSize, kCtrlZ); }

std::optional<ProgressSlot> parse_progress_slot(std::string_view slot) {
  slot = slot.substr(0, slot.find(kCtrlZ));
  const std::vector<std::string_view> lines = lines_of(slot);
  if (lines.size() < 2) return std::nullopt;
  ProgressSlot r;
  std::string_view first = lines[0];
  if (starts_with(first, "AREA ")) {
    first.remove_prefix(5);
    if (!read_number(first, r.area) || !first.empty()) return std::nullopt;
    if (!starts_with(lines[1], "DIRECTORY ")) return std::nullopt;
    r.directory = std::string(lines[1].substr(10));
    // Without both labels the slot still counts, with knows_files left false; once both are there,
    // one unreadable number voids the whole slot.
    if (lines.size() >= 4 && starts_with(lines[2], "LISTING ") && starts_with(lines[3], "SORTED ")) {
      std::string_view listing = lines[2].substr(8);
      std::string_view sorted = lines[3].substr(7);
      r.knows_files = read_number(listing, r.listing.device) &&
                      read_number(listing, r.listing.number) &&
                      read_number(listing, r.listing_size) &&
                      read_number(sorted, r.sorted.device) && read_number(sorted, r.sorted.number);
      if (!r.knows_files) return std::nullopt;
    }
  } else {
    // The earlier form: the area's number, then its directory.
    if (!read_number(first, r.area) || !first.empty() || lines[1].empty()) return std::nullopt;
    r.directory = std::string(lines[1]);
  }
  // Applies to both forms: areas count from 1.
  if (r.area < 1) return std::nullopt;
  return r;
}

}  // namespace listomat

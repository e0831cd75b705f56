/*
 * Turns a ProgressSlot into a fixed-size block of text lines and back. format_progress_slot()
 * writes the lines and pads them with Ctrl-Z; parse_progress_slot() cuts at the first Ctrl-Z,
 * splits what is before it into lines and picks a parser by the first one, so earlier forms still
 * read. Reading is strict: one line that does not fit makes the whole slot nullopt. Writer and
 * readers must change together, since the order of the lines helps decide the form.
 */
#include "board/progress_slot.h"

#include <charconv>
#include <stdexcept>

#include "io/channels.h"

namespace listomat {

namespace {

// A CR LF at the very end adds no empty line, so an AREA and a DIRECTORY line give exactly two, a
// count parse_area_slot() takes the form from. The views point into `text` and must not outlive
// it.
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

// Skips leading spaces and moves `text` past the number, so calls can follow one another along a
// line. A number too large for its type fails like a missing one.
template <typename Number>
bool read_number(std::string_view& text, Number& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Takes `word` and the space after it off the front of `line`.
bool take_word(std::string_view& line, std::string_view word) {
  // A line that does not match is left as it was, so the callers can try one word after another.
  if (line.substr(0, word.size()) != word) return false;
  line.remove_prefix(word.size());
  return true;
}

// "LISTING 2049 1835012 66530" of the form before: the device, file number
// and size.
bool read_numbers(std::string_view text, FileId& id, std::uint64_t* size) {
  if (!read_number(text, id.device) || !read_number(text, id.number)) return false;
  if (size != nullptr && !read_number(text, *size)) return false;
  return text.empty();
}

// One line of an area's slot after its directory; false when it reads as
// nothing the record writes.
bool read_area_line(std::string_view line, ProgressSlot& s) {
  if (take_word(line, "LISTING ")) {
    // Content is tried first; a line it refuses is read as three numbers, which marks the slot as
    // Numbers.
    if ((s.listing = parse_content(line))) return true;
    s.form = ProgressSlot::Form::Numbers;
    return read_numbers(line, s.listing_number, &s.listing_size);
  }
  if (take_word(line, "SORTED ")) {
    if ((s.sorted = parse_content(line))) return true;
    // Two numbers are accepted only once a LISTING line has set the form to Numbers, so LISTING
    // must come before SORTED.
    return s.form == ProgressSlot::Form::Numbers && read_numbers(line, s.sorted_number, nullptr);
  }
  if (take_word(line, "WRITING ")) {
    if (!is_hidden_name(line)) return false;
    s.writing.emplace_back(line);
    return true;
  }
  if (s.form == ProgressSlot::Form::Kept && line == "TAKING IN") {
    s.taking_in = true;
    return true;
  }
  if (s.form == ProgressSlot::Form::Kept && take_word(line, "OLD ")) {
    if (!is_hidden_name(line)) return false;
    s.old = std::string(line);
    return true;
  }
  if (take_word(line, "UPLOAD ")) {
    // The name ends at the first space, so it can hold none; the rest is its content.
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    if (space == std::string_view::npos || !is_hidden_name(name)) return false;
    const auto content = parse_content(line.substr(space + 1));
    if (!content) return false;
    s.uploads.push_back({std::string(name), *content});
    return true;
  }
  return false;
}

// Reads lines[0] and lines[1] unchecked: parse_progress_slot() has made sure there are two.
std::optional<ProgressSlot> parse_area_slot(const std::vector<std::string_view>& lines) {
  ProgressSlot s;
  std::string_view first = lines[0];
  if (!take_word(first, "AREA ") || !read_number(first, s.area) || !first.empty()) {
    return std::nullopt;
  }
  std::string_view directory = lines[1];
  if (!take_word(directory, "DIRECTORY ")) return std::nullopt;
  s.directory = std::string(directory);
  // A slot of the form before knows both files or neither.
  s.form = lines.size() == 2 ? ProgressSlot::Form::Names : ProgressSlot::Form::Moved;
  // Moved is only the first guess for a longer slot: NAME KEPT as the third line makes it Kept,
  // and a LISTING line in numbers makes it Numbers.
  std::size_t next = 2;
  if (lines.size() > 2 && lines[2] == "NAME KEPT") {
    s.form = ProgressSlot::Form::Kept;
    next = 3;
  }
  for (std::size_t i = next; i < lines.size(); ++i) {
    if (!read_area_line(lines[i], s)) return std::nullopt;
  }
  // A slot of this form knows both listings, and sets nothing aside.
  if (s.form == ProgressSlot::Form::Kept && (!s.listing || !s.sorted || !s.uploads.empty())) {
    return std::nullopt;
  }
  return s;
}

// Only WRITING lines may follow the first, so a master slot formatted with `taking_in`, `old` or
// `uploads` set would not read back.
std::optional<ProgressSlot> parse_master_slot(const std::vector<std::string_view>& lines) {
  ProgressSlot s;
  std::string_view first = lines[0];
  if (!take_word(first, "MASTER ") || first.empty()) return std::nullopt;
  s.master = std::string(first);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!take_word(line, "WRITING ") || !is_hidden_name(line)) return std::nullopt;
    s.writing.emplace_back(line);
  }
  return s;
}

}  // namespace

std::string format_progress_slot(const ProgressSlot& s) {
  std::string text;
  if (s.names_master()) {
    text = "MASTER " + s.master + "\r\n";
  } else {
    text = "AREA " + std::to_string(s.area) + "\r\n";
    text += "DIRECTORY " + s.directory + "\r\n";
    // Must stay the third line, the one place parse_area_slot() looks for it.
    if (s.form == ProgressSlot::Form::Kept) text += "NAME KEPT\r\n";
    if (s.form == ProgressSlot::Form::Numbers) {
      text += "LISTING " + std::to_string(s.listing_number.device) + " " +
              std::to_string(s.listing_number.number) + " " + std::to_string(s.listing_size) +
              "\r\n";
      text += "SORTED " + std::to_string(s.sorted_number.device) + " " +
              std::to_string(s.sorted_number.number) + "\r\n";
    }
    if (s.listing) text += "LISTING " + content_text(*s.listing) + "\r\n";
    if (s.sorted) text += "SORTED " + content_text(*s.sorted) + "\r\n";
  }
  for (const std::string& name : s.writing) text += "WRITING " + name + "\r\n";
  if (s.taking_in) text += "TAKING IN\r\n";
  if (!s.old.empty()) text += "OLD " + s.old + "\r\n";
  for (const ProgressSlot::Upload& u : s.uploads) {
    text += "UPLOAD " + u.name + " " + content_text(u.content) + "\r\n";
  }
  // Checked before the resize below, which would otherwise cut the text short without a word.
  if (text.size() > kRecordSlotSize) {
    throw std::length_error("an in-progress record slot of " + std::to_string(text.size()) +
                            " bytes");
  }
  // Full length keeps each slot at its own multiple of kRecordSlotSize and covers whatever a
  // longer entry left there.
  text.resize(kRecordSlotSize, kCtrlZ);
  return text;
}

// Reads back as nullopt, and its first byte is how ProgressRecord::clear() knows a slot that holds
// nothing.
std::string empty_progress_slot() { return std::string(kRecordSlotSize, kCtrlZ); }

std::optional<ProgressSlot> parse_progress_slot(std::string_view slot) {
  slot = slot.substr(0, slot.find(kCtrlZ));
  const std::vector<std::string_view> lines = lines_of(slot);
  if (lines.empty()) return std::nullopt;
  if (lines[0].substr(0, 7) == "MASTER ") return parse_master_slot(lines);
  if (lines.size() < 2) return std::nullopt;
  std::optional<ProgressSlot> s;
  if (lines[0].substr(0, 5) == "AREA ") {
    s = parse_area_slot(lines);
  } else {
    // The earliest form: the area's number, then its directory.
    ProgressSlot earliest;
    // The lines "12" and "C:\UTIL\" give area 12 with that directory; a third line or an empty
    // directory is refused.
    std::string_view first = lines[0];
    earliest.form = ProgressSlot::Form::Names;
    if (lines.size() != 2 || !read_number(first, earliest.area) || !first.empty() ||
        lines[1].empty()) {
      return std::nullopt;
    }
    earliest.directory = std::string(lines[1]);
    s = earliest;
  }
  // A minus sign gets through read_number(), so zero and negative areas are turned away here, for
  // both area forms.
  if (!s || s->area < 1) return std::nullopt;
  return s;
}

}  // namespace listomat

// Fuzz target for the two ways an entry is cut at its continuation markers:
// the long-entry split that writes a listing entry back as lines, and the
// master-list layout of a listing line. The input's bytes, less the ones a
// listing line cannot hold (CR, LF, NUL, Ctrl-Z), are the entry; byte 2 is
// the marker.
//
// The split: joined, the lines give the entry; every line after the first
// starts with a marker; an entry under 160 characters is one line; each line
// is cut at the first marker that lies 160 or more characters into it (the
// first line counting from its first character, a later one from the
// character after its own marker), and no line holds such a marker.
//
// The layout: one output line per piece, in order, none holding a marker; a
// piece that began with a marker is 33 spaces and its text. Undoing that
// gives the line back. Laying out the split's lines one by one gives the
// same master-list lines as laying out the whole entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "master/entry_layout.h"
#include "resort/long_entry.h"

namespace {

using listomat::kLongEntry;
using listomat::kMarker;

const std::string kIndent(listomat::kContinuationColumn - 1, ' ');

std::string entry_from(const std::uint8_t* bytes, std::size_t size) {
  std::string entry;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r' || c == '\n' || c == '\0' || c == '\x1a') continue;
    entry += c;
  }
  return entry;
}

void check_split(const std::string& entry) {
  const std::vector<std::string> lines = listomat::split_long_entry(entry);
  FUZZ_CHECK(!lines.empty(), "an entry is written as at least one line");
  std::string joined;
  for (const std::string& line : lines) joined += line;
  FUZZ_CHECK(joined == entry, "the split's lines joined give the entry");
  if (entry.size() < kLongEntry) {
    FUZZ_CHECK(lines.size() == 1, "an entry under 160 characters is written whole");
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (k > 0) FUZZ_CHECK(!line.empty() && line[0] == kMarker, "every line after the first starts with a marker");
    // Character i of the line is counted i + 1 on the first line and i on a
    // later one, whose own marker starts the count afresh.
    const std::size_t offset = k == 0 ? 1 : 0;
    for (std::size_t i = k == 0 ? 0 : 1; i < line.size(); ++i) {
      FUZZ_CHECK(!(line[i] == kMarker && i + offset >= kLongEntry),
                 "a marker 160 or more characters into a line breaks it");
    }
    if (k + 1 < lines.size()) {
      FUZZ_CHECK(line.size() + offset >= kLongEntry,
                 "a line is cut only at a marker 160 or more characters into it");
    }
  }
}

std::vector<std::string> check_layout(const std::string& line) {
  const std::vector<std::string> out = listomat::lay_out_entry(line);
  std::size_t pieces = 1;
  for (std::size_t i = 1; i < line.size(); ++i) pieces += line[i] == kMarker ? 1 : 0;
  FUZZ_CHECK(out.size() == pieces, "the layout writes each piece once, one line per piece");
  for (const std::string& written : out) {
    FUZZ_CHECK(written.find(kMarker) == std::string::npos, "no marker reaches the master list");
  }
  // Undo the layout: a piece that began with a marker was written as 33
  // spaces and its text; the first piece did so exactly when the line starts
  // with a marker, every later piece always.
  std::string rebuilt;
  for (std::size_t k = 0; k < out.size(); ++k) {
    const bool continuation = k > 0 || (!line.empty() && line[0] == kMarker);
    if (!continuation) {
      rebuilt += out[k];
      continue;
    }
    FUZZ_CHECK(out[k].compare(0, kIndent.size(), kIndent) == 0,
               "a continuation piece starts in column 34 after 33 spaces");
    rebuilt += kMarker;
    rebuilt += out[k].substr(kIndent.size());
  }
  FUZZ_CHECK(rebuilt == line, "undoing the layout gives the listing line back");
  std::string appended, joined;
  listomat::append_laid_out(appended, line);
  for (const std::string& written : out) joined += written + "\r\n";
  FUZZ_CHECK(appended == joined, "the layout appended to a text is the lines it gives");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string entry = entry_from(bytes, size);
  check_split(entry);
  const std::vector<std::string> whole = check_layout(entry);

  std::vector<std::string> by_line;
  for (const std::string& line : listomat::split_long_entry(entry)) {
    for (std::string& written : check_layout(line)) by_line.push_back(std::move(written));
  }
  FUZZ_CHECK(by_line == whole, "the split's lines lay out as the whole entry does");
  return 0;
}

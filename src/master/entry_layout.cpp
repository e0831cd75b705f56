// The master-list layout of one listing line: the line is cut before every
// continuation marker past its first character, and each piece is written
// once, a continuation piece indented to column 34.
#include "master/entry_layout.h"

#include "board/listing_format.h"

namespace listomat {

namespace {

void write_piece(std::vector<std::string>& lines, std::string_view piece) {
  if (!piece.empty() && piece.front() == kMarker) {
    std::string indented(kContinuationColumn - 1, ' ');
    indented.append(piece.substr(1));
    lines.push_back(std::move(indented));
  } else {
    lines.emplace_back(piece);
  }
}

}  // namespace

std::vector<std::string> lay_out_entry(std::string_view line) {
  std::vector<std::string> lines;
  // A line without a marker is a single piece, written as it stands whatever
  // its length (an empty line included).
  if (line.find(kMarker) == std::string_view::npos) {
    lines.emplace_back(line);
    return lines;
  }
  std::size_t start = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == kMarker) {
      write_piece(lines, line.substr(start, i - start));
      start = i;
    }
  }
  // The final piece runs to the end of the line; a line ending in a marker
  // thus ends with a line of 33 spaces.
  write_piece(lines, line.substr(start));
  return lines;
}

}  // namespace listomat

/*
 * Counts a listing's entries and its stray LF bytes, both up to the first Ctrl-Z, and words the
 * warning for the latter.
 */
#include "board/listing_format.h"

#include <algorithm>

#include "io/channels.h"

namespace listomat {

long entries_in(std::string_view listing, long header_lines) {
  listing = listing.substr(0, std::min(listing.find(kCtrlZ), listing.size()));
  long line = 0, entries = 0;
  for (std::size_t at = 0; at < listing.size(); ++line) {
    std::size_t end = listing.find("\r\n", at);
    if (end == std::string_view::npos) end = listing.size();
    // With one header line, the lines HEAD, A, marker + more, an empty one and B count 2: A and B.
    // Testing for an empty line first keeps listing[at] off the CR.
    if (line >= header_lines && end > at && listing[at] != kMarker) ++entries;
    at = end + 2;
  }
  return entries;
}

std::size_t line_feeds_alone(std::string_view bytes) {
  const std::size_t end = std::min(bytes.find(kCtrlZ), bytes.size());
  std::size_t count = 0;
  // With no LF left, find() gives npos, which is never below `end`, so the loop stops.
  for (std::size_t at = bytes.find('\n'); at < end; at = bytes.find('\n', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\r') ++count;
  }
  return count;
}

std::string line_feeds_alone_warning(std::size_t count, bool sorted) {
  return std::to_string(count) + (count == 1 ? " line ends" : " lines end") +
         " in LF alone: the board and LISTOMAT end a line at CR LF only, so these lines run "
         "together" + (sorted ? " and are never sorted" : "") +
         " (write it with CR LF; unix2dos converts it in place)";
}

}  // namespace listomat

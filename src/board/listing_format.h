// The board's listing format: a listing line that begins with the
// continuation marker (byte 2) continues the entry of the line before it;
// an entry of 160 characters or more is written back as several lines,
// broken at its markers. (A Ctrl-Z ends a listing's data, as it ends any DOS
// text file's: see io/channels.h.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace listomat {

constexpr char kMarker = '\x02';
constexpr std::size_t kLongEntry = 160;

// The entries of a listing's bytes: its lines after the first
// `header_lines` that are not empty and begin no continuation (a long entry
// written as several lines is one). Up to the Ctrl-Z that ends the data.
long entries_in(std::string_view listing, long header_lines);

// LF bytes that end no line: the board and LISTOMAT end a line at CR LF
// only, so lines written with LF alone (as a Linux editor or upload script
// writes them) run together into one. Counted up to the Ctrl-Z that ends
// the data.
std::size_t line_feeds_alone(std::string_view bytes);

// What the operator is told of a listing with `count` such LF bytes, and
// how to mend it; `sorted`: a listing the night sorts (a CD-ROM listing is
// only copied).
std::string line_feeds_alone_warning(std::size_t count, bool sorted);

}  // namespace listomat

// The layout of a listing line in the master list: every piece of an entry on
// a line of its own, continuation pieces starting in column 34.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace listomat {

constexpr int kContinuationColumn = 34;

// The master-list lines for one listing line: the line cut before every
// continuation marker (a marker at the start makes no empty piece), each
// piece once; a piece that began with a marker is 33 spaces and its text.
std::vector<std::string> lay_out_entry(std::string_view line);

// The same lines, each ended by CR LF, appended to `out`.
void append_laid_out(std::string& out, std::string_view line);

// The most bytes those lines take for a line holding `markers` continuation
// markers: each marker may start a line of its own, indented.
constexpr std::size_t laid_out_bound(std::size_t length, std::size_t markers) {
  return length + 2 + markers * static_cast<std::size_t>(2 + kContinuationColumn - 1 - 1);
}

// How many times `byte` is in `text`, each found by a search (memchr): for the
// few there are of continuation markers and line ends.
std::size_t count_byte(std::string_view text, char byte);

// The same lines written from `out` on, which has space for them
// (laid_out_bound); returns where they end.
char* put_laid_out(char* out, std::string_view line);

}  // namespace listomat

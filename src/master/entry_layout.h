// The layout of a listing line in the master list: every piece of an entry on
// a line of its own, continuation pieces starting in column 34.
#pragma once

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

}  // namespace listomat

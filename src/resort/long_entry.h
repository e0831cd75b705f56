// The long-entry split: an entry of 160 characters or more is broken back
// into lines at its continuation markers, so each line stays readable and the
// lines load again as the same entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/listing_format.h"

namespace listomat {


// The lines an entry is written as, in order: the entry whole when it is
// shorter than 160 characters or no break falls in it; otherwise its pieces,
// the first without a marker and every later one starting with its marker.
// Joined again, the lines give the entry back.
std::vector<std::string> split_long_entry(std::string_view entry);

}  // namespace listomat

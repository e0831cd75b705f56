// The board's listing format: a listing line that begins with the
// continuation marker (byte 2) continues the entry of the line before it;
// an entry of 160 characters or more is written back as several lines,
// broken at its markers. (A Ctrl-Z ends a listing's data, as it ends any DOS
// text file's: see io/channels.h.)
#pragma once

#include <cstddef>

namespace listomat {

constexpr char kMarker = '\x02';
constexpr std::size_t kLongEntry = 160;

}  // namespace listomat

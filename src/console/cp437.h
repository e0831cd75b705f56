// Code page 437, the board's: the character each byte shows as on its
// screen, written as UTF-8 for a terminal or a log on the host.
#pragma once

#include <string>
#include <string_view>

namespace listomat {

// The Unicode character (as UTF-8) that a code page 437 byte shows as.
std::string_view cp437_to_utf8(unsigned char byte);
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace listomat

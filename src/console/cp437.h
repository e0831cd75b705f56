// Code page 437, the board's: the character each byte shows as on its
// screen, written as UTF-8 for a terminal or a log on the host, or as an
// ASCII stand-in where the host's character set is not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace listomat {

// How the host shows text: UTF-8, or ASCII alone (any other character set).
enum class Charset { Utf8, Ascii };

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG): UTF-8 when its code set is, ASCII otherwise. The process's own
// locale is left as it was.
Charset charset_of_environment();

// The Unicode character (as UTF-8) that a code page 437 byte shows as.
std::string_view cp437_to_utf8(unsigned char byte);
std::string cp437_to_utf8(std::string_view bytes);

// What a byte shows as in `charset`. In ASCII the drawing characters have
// stand-ins: single lines -, double horizontal lines =, vertical lines |,
// corners and junctions +, blocks, half blocks and shades #; any other
// character outside printable ASCII (the control codes' glyphs too) is ?.
std::string_view cp437_glyph(unsigned char byte, Charset charset);
std::string cp437_text(std::string_view bytes, Charset charset);

}  // namespace listomat

#include "console/cp437.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <clocale>

namespace listomat {

namespace {

// What each code page 437 byte shows as on the board's screen. The control
// codes show as their glyphs (a continuation marker, 2, is a face), NUL as a
// blank cell.
constexpr std::array<char32_t, 256> kCodePage437 = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// One encoded character. The bytes after `size` stay zero and are not part of it, so readers must
// go by `size` and not look for a terminator.
struct Utf8 {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

// Covers code points up to U+FFFF, which is enough for the table above; a larger one would need a
// fourth byte that no branch here writes.
constexpr Utf8 encode(char32_t code) {
  Utf8 out;
  if (code < 0x80) {
    out.bytes[0] = static_cast<char>(code);
    out.size = 1;
  } else if (code < 0x800) {
    // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    out.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    out.size = 2;
  } else {
    // Three bytes carry 4, 6 and 6 bits: U+2502 gives 0xE2, 0x94, 0x82.
    out.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    out.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    out.size = 3;
  }
  return out;
}

constexpr std::array<Utf8, 256> make_utf8_table() {
  std::array<Utf8, 256> table{};
  // The index is a size_t because an unsigned char would wrap from 255 to 0 and never reach 256.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = encode(kCodePage437[i]);
  return table;
}

constexpr std::array<Utf8, 256> kUtf8 = make_utf8_table();

// The ASCII stand-in of a code page 437 byte (see cp437.h).
constexpr char ascii_stand_in(unsigned char byte) {
  if (byte == 0) return ' ';  // NUL shows as a blank cell
  // 0x7F is left out on purpose of this range: it shows as U+2302, not as ASCII, and so ends up as
  // ?.
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte >= 0xB0 && byte <= 0xB2) return '#';  // shades
  if (byte >= 0xDB && byte <= 0xDF) return '#';  // full and half blocks
  // The tests for single characters must come before the wide range below: 0xBA, 0xC4 and 0xCD lie
  // between 0xB4 and 0xDA and would otherwise turn into +.
  if (byte == 0xB3 || byte == 0xBA) return '|';  // vertical lines, single and double
  if (byte == 0xC4) return '-';
  if (byte == 0xCD) return '=';
  if (byte >= 0xB4 && byte <= 0xDA) return '+';  // corners and junctions
  return '?';
}

constexpr std::array<char, 256> make_ascii_table() {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = ascii_stand_in(static_cast<unsigned char>(i));
  return table;
}

constexpr std::array<char, 256> kAscii = make_ascii_table();

// Compares without regard to case, hyphens or underscores, so "utf8", "UTF-8" and "utf_8" all
// match. Letters are folded by hand, which keeps the result independent of any locale.
bool names_utf8(std::string_view codeset) {
  std::string plain;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return plain == "UTF8";
}

}  // namespace

Charset charset_of_environment() {
  // A locale object of its own: the process's locale (its case rules, its
  // number text) never changes, on any thread.
  const locale_t named = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
  // newlocale gives a null locale when it cannot load the one named, for instance one that is not
  // installed; ASCII is then the fallback.
  if (named == locale_t{}) return Charset::Ascii;
  const char* codeset = ::nl_langinfo_l(CODESET, named);
  // The code set's name belongs to `named`, so it has to be compared before the locale is freed.
  const Charset charset = codeset != nullptr && names_utf8(codeset) ? Charset::Utf8 : Charset::Ascii;
  ::freelocale(named);
  return charset;
}

std::string_view cp437_to_utf8(unsigned char byte) {
  const Utf8& u = kUtf8[byte];
  return {u.bytes.data(), u.size};
}

std::string cp437_to_utf8(std::string_view bytes) { return cp437_text(bytes, Charset::Utf8); }

std::string_view cp437_glyph(unsigned char byte, Charset charset) {
  if (charset == Charset::Utf8) return cp437_to_utf8(byte);
  // A view of exactly one character inside the table, with no terminator after it.
  return {&kAscii[byte], 1};
}

// Each pass takes a run of printable ASCII, possibly empty, and then one other byte. For "AB",
// 0xC4, "C" the first pass appends AB and the glyph and sets `at` to 3; the second appends C and
// stops.
std::string cp437_text(std::string_view bytes, Charset charset) {
  std::string out;
  // Exact for ASCII, where each byte gives one character; in UTF-8 a glyph can take up to three
  // bytes and the string grows as needed.
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    // Printable ASCII shows as itself in either set: a run of it goes in one piece.
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] >= ' ' && bytes[end] <= '~') ++end;
    out.append(bytes.data() + at, end - at);
    // The run reached the end of the text, so there is no byte at `end` to look up.
    if (end == bytes.size()) break;
    // The cast matters where char is signed: 0xC4 would be negative there, and it must arrive as
    // 196 to index the tables.
    out.append(cp437_glyph(static_cast<unsigned char>(bytes[end]), charset));
    at = end + 1;
  }
  return out;
}

}  // namespace listomat

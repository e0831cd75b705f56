// The master-list layout of one listing line: the line is cut before every
// continuation marker past its first character, and each piece is written
// once, a continuation piece indented to column 34.
#include "master/entry_layout.h"

#include <cstring>

#include "board/listing_format.h"

namespace listomat {

namespace {

// Hands each piece of `line` to `piece(text, indented)`, in order.
template <typename Piece>
void cut_into_pieces(std::string_view line, Piece piece) {
  auto give = [&](std::string_view p) {
    if (!p.empty() && p.front() == kMarker) {
      piece(p.substr(1), true);
    } else {
      piece(p, false);
    }
  };
  std::size_t start = 0;
  // A marker at the start makes no empty piece before it.
  for (std::size_t i = 1; i < line.size(); ++i) {
    const void* next = std::memchr(line.data() + i, kMarker, line.size() - i);
    if (next == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(next) - line.data());
    give(line.substr(start, i - start));
    start = i;
  }
  // The final piece runs to the end of the line; a line ending in a marker
  // thus ends with a line of 33 spaces.
  give(line.substr(start));
}

}  // namespace

std::vector<std::string> lay_out_entry(std::string_view line) {
  std::vector<std::string> lines;
  cut_into_pieces(line, [&](std::string_view text, bool indented) {
    std::string l = indented ? std::string(kContinuationColumn - 1, ' ') : std::string();
    l.append(text);
    lines.push_back(std::move(l));
  });
  return lines;
}

char* put_laid_out(char* out, std::string_view line) {
  cut_into_pieces(line, [&](std::string_view text, bool indented) {
    if (indented) {
      constexpr std::size_t kIndent = kContinuationColumn - 1;
      std::memset(out, ' ', kIndent);
      out += kIndent;
    }
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '\r';
    *out++ = '\n';
  });
  return out;
}

std::size_t count_byte(std::string_view text, char byte) {
  // A search for the next one passes over the text between.
  std::size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, byte, static_cast<std::size_t>(end - p))))) {
    ++n;
    ++p;
  }
  return n;
}

void append_laid_out(std::string& out, std::string_view line) {
  const std::size_t at = out.size();
  out.resize(at + laid_out_bound(line.size(), count_byte(line, kMarker)));
  out.resize(static_cast<std::size_t>(put_laid_out(out.data() + at, line) - out.data()));
}

}  // namespace listomat

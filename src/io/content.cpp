/*
 * Turns bytes into a size and a 128-bit XXH3 hash, and that pair into text and back. Bytes hashed
 * whole or piece by piece give equal results, since both ways use the unseeded hash and end in the
 * same conversion.
 */
#include "io/content.h"

#include <xxhash.h>

#include <charconv>
#include <new>

namespace listomat {

namespace {

Content from_hash(std::uint64_t size, XXH128_hash_t hash) {
  return Content{size, hash.high64, hash.low64};
}

bool read_hex(std::string_view text, std::uint64_t& value) {
  if (text.size() != 16) return false;
  // from_chars alone would take upper-case digits and stop quietly at a stray character, so each
  // character is checked first.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), value, 16).ec == std::errc();
}

}  // namespace

Content content_of(std::string_view bytes) {
  return from_hash(bytes.size(), XXH3_128bits(bytes.data(), bytes.size()));
}

std::string content_text(const Content& content) {
  char hex[33];
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // The shift runs from 60 down to 0, so the highest four bits come first and leading zeros
    // stay.
    hex[i] = digits[(content.high >> (60 - 4 * i)) & 0xF];
    hex[16 + i] = digits[(content.low >> (60 - 4 * i)) & 0xF];
  }
  hex[32] = '\0';
  return std::to_string(content.size) + " " + hex;
}

std::optional<Content> parse_content(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  Content content;
  const std::string_view size = text.substr(0, space);
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), content.size);
  // A size beyond 64 bits, or one like "12x" with characters left over, is refused.
  if (error != std::errc() || end != size.data() + size.size()) return std::nullopt;
  const std::string_view hash = text.substr(space + 1);
  // The length test comes first because substr(16) throws on a shorter text.
  if (hash.size() != 32 || !read_hex(hash.substr(0, 16), content.high) ||
      !read_hex(hash.substr(16), content.low)) {
    return std::nullopt;
  }
  return content;
}

ContentHash::ContentHash() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state_);
}

ContentHash::~ContentHash() { XXH3_freeState(state_); }

void ContentHash::add(const char* bytes, std::size_t n) {
  if (n == 0) return;
  XXH3_128bits_update(state_, bytes, n);
  size_ += n;
}

Content ContentHash::result() const { return from_hash(size_, XXH3_128bits_digest(state_)); }

}  // namespace listomat

// What a file holds, as the run knows it again later: its size and a 128-bit
// hash of its bytes (XXH3-128). The in-progress record names the files of an
// area this way, so a later run tells the listing from the sorted one and
// from an upload whatever became of the board in between: a copy to another
// disk, a restore from a backup, a file copied over another, device and
// inode numbers handed out again. Those numbers may speed a look; they never
// decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct XXH3_state_s;  // the hash library's own

namespace listomat {

struct Content {
  std::uint64_t size = 0;
  std::uint64_t high = 0;  // the hash, high and low 64 bits
  std::uint64_t low = 0;
  bool operator==(const Content&) const = default;
};

// The content of bytes in memory.
Content content_of(std::string_view bytes);

// "66530 0123456789abcdef0123456789abcdef": the size in decimal, then the
// hash in 32 lower-case hex digits.
std::string content_text(const Content& content);
// The content such a text gives, or nothing when it is not one.
std::optional<Content> parse_content(std::string_view text);

// The content of bytes that come a piece at a time, as a file is read.
class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void add(const char* bytes, std::size_t n);
  // The content of every byte added so far; adding may go on.
  Content result() const;

 private:
  XXH3_state_s* state_;
  std::uint64_t size_ = 0;
};

}  // namespace listomat

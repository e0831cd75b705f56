// The texts of the entry table's slots, end to end in one buffer: a slot is a
// place in it. Loading a listing thus makes no allocation per entry, an entry
// grows in place as its continuation lines join it, and a sort moves only
// places, never the texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace listomat {

class EntrySlots {
 public:
  // `count` empty slots; space taken at once for `capacity` bytes of text.
  explicit EntrySlots(std::size_t count, std::size_t capacity = 0);

  std::size_t size() const { return places_.size(); }
  // Slot k's text; it stays valid until the next change to any slot.
  std::string_view operator[](std::size_t k) const {
    return {texts_.data() + places_[k].at, places_[k].size};
  }

  // Slot k holds `text` from now on.
  void set(std::size_t k, std::string_view text);
  // `more` joins the end of slot k's text: in place when that text is the
  // last in the buffer, as the entry being loaded always is.
  void append(std::size_t k, std::string_view more);
  // Every slot empty again; the buffer stays for the next chunk.
  void clear();
  // Slots first, first + 1, ... take the texts of slots order[0], order[1],
  // ... (each slot of first..first + order.size() - 1 named once).
  void arrange(std::size_t first, const std::vector<long>& order);

 private:
  struct Place {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  std::string texts_;
  std::vector<Place> places_;
};

}  // namespace listomat

// The arithmetic of the entry store: the 65,520-byte text space that holds
// the run's named texts and every slot of the entry table. Loading spills the
// table to a chunk file when the free space falls to 1000 bytes or less.
#pragma once

#include <cstddef>
#include <string_view>

namespace listomat {

constexpr long kStoreSize = 65520;
constexpr long kStoreHeader = 44;
constexpr long kHandleSize = 2;
constexpr long kTableSlots = 701;  // slots 0 to 700
constexpr long kSpillThreshold = 1000;

// The bytes a text of `length` characters takes: 0 when empty, else the
// length rounded up to even plus 4.
constexpr long text_cost(std::size_t length) {
  return length == 0 ? 0 : static_cast<long>((length + 1) / 2 * 2) + 4;
}

// The named texts that own a handle in the store besides the table's slots,
// and what their contents take.
struct StoreBudget {
  long texts = 0;
  long bytes = 0;
  void add(std::string_view text) {
    ++texts;
    bytes += text_cost(text.size());
  }
};

// Keeps the free space of the store as texts are put in and taken out.
class EntryStore {
 public:
  // `named_texts`: how many named texts own a handle besides the table's
  // slots; `named_bytes`: what their contents take (sum of text_cost).
  EntryStore(long named_texts, long named_bytes);

  void add(std::size_t length) { used_ += text_cost(length); }
  void remove(std::size_t length) { used_ -= text_cost(length); }
  void clear_slots() { used_ = 0; }
  long free_space() const { return fixed_free_ - used_; }
  bool low() const { return free_space() <= kSpillThreshold; }

 private:
  long fixed_free_;
  long used_ = 0;
};

}  // namespace listomat

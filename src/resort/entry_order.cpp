// The entry order and the stable sort of a run of table slots.
#include "resort/entry_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "io/tuning.h"

namespace listomat {

int compare_entries(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // Listing text holds code page bytes above 127; they must sort above
  // plain ASCII, and memcmp takes each byte as its unsigned code.
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // One is a prefix of the other (or both are equal): the shorter is smaller,
  // which also puts an empty entry before every other.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

void check_run(const EntrySlots& slots, long first, long last) {
  if (last < first) return;
  if (first < 0 || last >= static_cast<long>(slots.size())) {
    throw std::out_of_range("entry sort: slots " + std::to_string(first) + " to " +
                            std::to_string(last) + " outside a table of " +
                            std::to_string(slots.size()));
  }
}

// The first eight bytes of an entry as one number that orders as they do
// (missing bytes as zeros): most entries are told apart by it alone.
std::uint64_t leading_bytes(std::string_view entry) {
  std::uint64_t key = 0;
  if (!tuning().prefix_compare) return key;  // every entry compared whole
  const std::size_t n = std::min<std::size_t>(entry.size(), 8);
  for (std::size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < n ? static_cast<unsigned char>(entry[i]) : 0U);
  }
  return key;
}

}  // namespace

std::vector<long> sorted_slot_order(const EntrySlots& slots, long first, long last) {
  check_run(slots, first, last);
  if (last < first) return {};
  struct Key {
    std::uint64_t leading;
    long slot;
  };
  std::vector<Key> keys;
  keys.reserve(static_cast<std::size_t>(last - first + 1));
  for (long slot = first; slot <= last; ++slot) {
    keys.push_back({leading_bytes(slots[static_cast<std::size_t>(slot)]), slot});
  }
  // Equal entries keep the order in which they were loaded: the slot
  // decides between them, so the order is the stable one.
  std::sort(keys.begin(), keys.end(), [&slots](const Key& x, const Key& y) {
    if (x.leading != y.leading) return x.leading < y.leading;
    const int c = compare_entries(slots[static_cast<std::size_t>(x.slot)],
                                  slots[static_cast<std::size_t>(y.slot)]);
    if (c != 0) return c < 0;
    return x.slot < y.slot;
  });
  std::vector<long> order;
  order.reserve(keys.size());
  for (const Key& k : keys) order.push_back(k.slot);
  return order;
}

void sort_entries(EntrySlots& slots, long first, long last) {
  if (last <= first) {
    check_run(slots, first, last);
    return;
  }
  slots.arrange(static_cast<std::size_t>(first), sorted_slot_order(slots, first, last));
}

}  // namespace listomat

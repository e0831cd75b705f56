// The entry order and the stable sort of a run of table slots.
#include "resort/entry_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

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

void check_run(const std::vector<std::string>& slots, long first, long last) {
  if (last < first) return;
  if (first < 0 || last >= static_cast<long>(slots.size())) {
    throw std::out_of_range("entry sort: slots " + std::to_string(first) + " to " +
                            std::to_string(last) + " outside a table of " +
                            std::to_string(slots.size()));
  }
}

}  // namespace

std::vector<long> sorted_slot_order(const std::vector<std::string>& slots, long first,
                                    long last) {
  check_run(slots, first, last);
  if (last < first) return {};
  std::vector<long> order(static_cast<std::size_t>(last - first + 1));
  std::iota(order.begin(), order.end(), first);
  // Stable: equal entries keep the order in which they were loaded.
  std::stable_sort(order.begin(), order.end(), [&slots](long x, long y) {
    return compare_entries(slots[static_cast<std::size_t>(x)],
                           slots[static_cast<std::size_t>(y)]) < 0;
  });
  return order;
}

void sort_entries(std::vector<std::string>& slots, long first, long last) {
  if (last <= first) {
    check_run(slots, first, last);
    return;
  }
  const std::vector<long> order = sorted_slot_order(slots, first, last);
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (long slot : order) sorted.push_back(std::move(slots[static_cast<std::size_t>(slot)]));
  std::move(sorted.begin(), sorted.end(), slots.begin() + first);
}

}  // namespace listomat

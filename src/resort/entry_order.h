// The order of entries: byte by byte as unsigned codes, no case folding, a
// prefix before the longer text. The sort of the entry table and the merge of
// two chunks both use this one comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "resort/entry_slots.h"

namespace listomat {

// Negative when a sorts before b, 0 when equal, positive after.
int compare_entries(std::string_view a, std::string_view b);

// Sorts slots first..last of `slots` in place, stably; a run of one slot or
// last below first is left unchanged.
void sort_entries(EntrySlots& slots, long first, long last);

// The slot numbers first..last in the order their entries sort, equal entries
// in slot order; empty when last is below first. The sort applies this order,
// and it shows which slot each sorted entry came from.
std::vector<long> sorted_slot_order(const EntrySlots& slots, long first, long last);

}  // namespace listomat

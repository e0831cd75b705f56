/*
 * Sorts a loaded entry table and appends its entries to the new listing, long ones split into
 * several lines.
 */
#include "resort/write_back.h"

#include "io/number_text.h"
#include "resort/entry_order.h"
#include "resort/long_entry.h"

namespace listomat {

void put_line(std::string& listing, std::string_view line) {
  listing += line;
  listing += "\r\n";
}

void put_entry(std::string& listing, std::string_view entry) {
  if (entry.size() < kLongEntry) {  // one line, as the split would give it
    put_line(listing, entry);
    return;
  }
  for (const std::string& line : split_long_entry(entry)) put_line(listing, line);
}

void sort_and_write_back(AreaWork& work, EntryTable& table) {
  work.console.print("File Area:" + number_text(static_cast<double>(work.area.number)) +
                     " SORTING!");
  sort_entries(table.slots, 1, table.next);
  // The bound is inclusive: with `next` at 3, slots 1, 2 and 3 are visited, slot 0 never.
  for (long k = 1; k <= table.next; ++k) {
    const std::string_view entry = table.slots[static_cast<std::size_t>(k)];
    if (entry.empty()) continue;  // empty body lines vanish
    put_entry(work.new_listing, entry);
    // Counts entries, not lines: a long entry split into three adds one.
    ++work.entries;
  }
}

}  // namespace listomat

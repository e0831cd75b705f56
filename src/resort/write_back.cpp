#include "resort/write_back.h"

#include "io/number_text.h"
#include "resort/entry_order.h"
#include "resort/long_entry.h"
#include "resort/progress_record.h"
#include "resort/swap_in.h"

namespace listomat {

void write_entry(Channels& channels, int channel, const std::string& entry) {
  if (entry.size() < kLongEntry) {
    channels.write_line(channel, entry);
    return;
  }
  for (const std::string& line : split_long_entry(entry)) channels.write_line(channel, line);
}

void sort_and_write_back(RunState& state, EntryTable& table) {
  state.console.print("File Area:" + number_text(static_cast<double>(state.area)) + " SORTING!");
  sort_entries(table.slots, 1, table.next);
  for (long k = 1; k <= table.next; ++k) {
    if (table.slots[k].empty()) continue;  // empty body lines vanish
    write_entry(state.channels, kListingChannel, table.slots[k]);
  }
  finish_area(state);
}

void finish_area(RunState& state) {
  state.channels.close(kListingChannel);
  state.channels.close(kBackupChannel);
  state.in_progress.reset();
  clear_progress_record(state);
  state.console.print("File Area:" + number_text(static_cast<double>(state.area)) +
                      " SORTING DONE!");
}

}  // namespace listomat

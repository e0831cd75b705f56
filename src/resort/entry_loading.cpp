#include "resort/entry_loading.h"

#include "io/number_text.h"
#include "io/stop.h"
#include "resort/entry_order.h"
#include "resort/long_entry.h"

namespace listomat {

namespace {

// An entry must still read back as one line from a chunk file.
constexpr std::size_t kMaxEntryLength = kMaxLineLength;

// The highest slot an entry may take: slot n, one past the last entry, must
// itself stay inside the table.
constexpr long kLastEntrySlot = kTableSlots - 2;

}  // namespace

void spill(RunState& state, EntryTable& table) {
  Console& con = state.console;
  ++state.spill_count;
  if (state.spill_count >= 3) throw Stop(StopKind::TooManyFiles);
  const bool first = state.spill_count == 1;
  const std::string part = first ? "(1 of 2) " : "(2 of 2) ";
  const long from = first ? 1 : table.split_slot;
  const int channel = first ? kChunk1Channel : kChunk2Channel;

  con.print(std::string("Large file listing. Starting breakdown file ") +
            (first ? "1" : "2") + " of 2.");
  con.print("Sorting large file list. " + part, false);
  sort_entries(table.slots, from, table.next);
  con.print("DONE!");
  con.print("Saving Large file list. " + part, false);
  state.channels.open(channel, state.chunk_file(first ? 1 : 2), OpenMode::Scratch);
  for (long k = from; k <= table.next; ++k) state.channels.write_line(channel, table.slots[k]);
  if (first) table.split_slot = table.next;
  con.print("DONE!");
  state.channels.close(channel);

  for (std::string& slot : table.slots) slot.clear();
  table.store.clear_slots();
}

void load_listing(RunState& state, EntryTable& table) {
  Channels& ch = state.channels;
  state.console.print("Reading File Area" + number_text(static_cast<double>(state.area)) +
                      "listing.");
  const long headers = state.config.header_lines();
  for (long i = 1; i <= headers; ++i) {
    ch.write_line(kListingChannel, ch.read_line(kBackupChannel));
  }

  table.next = 1;
  long chunk_start = 1;  // the first slot of the chunk being loaded
  bool spill_due = false;
  while (!ch.at_end(kBackupChannel)) {
    if (table.store.low()) spill_due = true;
    std::string line = ch.read_line(kBackupChannel);

    // A continuation line joins the entry before it in this chunk. One with
    // no entry before it (the listing's first body line) stays an entry of
    // its own, so its text is never lost.
    if (!line.empty() && line[0] == kMarker && table.next > chunk_start) {
      std::string& entry = table.slots[table.next - 1];
      if (entry.size() + line.size() > kMaxEntryLength) {
        throw DosError(DosFailure::EntryTooLong,
                       "joining continuation lines in " + ch.path_of(kBackupChannel));
      }
      table.store.remove(entry.size());
      entry += line;
      table.store.add(entry.size());
      continue;
    }

    // The spill waits for a line that starts an entry, so an entry and its
    // continuation lines always land in the same chunk.
    if (spill_due) {
      if (state.spill_count >= 1) throw Stop(StopKind::TooManyFiles);  // a third chunk
      spill(state, table);
      chunk_start = table.next;
      spill_due = false;
    }
    if (table.next > kLastEntrySlot) throw Stop(StopKind::TooManyFiles);
    table.store.add(line.size());
    table.slots[table.next] = std::move(line);
    ++table.next;
  }
  if (state.spill_count == 1) spill(state, table);
}

}  // namespace listomat

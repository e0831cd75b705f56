#include "resort/entry_loading.h"

#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/number_text.h"
#include "resort/entry_order.h"
#include "resort/long_entry.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

// An entry must still read back as one line from a chunk file.
constexpr std::size_t kMaxEntryLength = kMaxLineLength;

// The highest slot an entry may take: slot n, one past the last entry, must
// itself stay inside the table.
constexpr long kLastEntrySlot = kTableSlots - 2;

}  // namespace

void spill(AreaWork& work, EntryTable& table) {
  Console& con = work.console;
  if (!work.chunk_files.owns_lock()) work.chunk_files.lock();
  ++table.spills;
  if (table.spills >= 3) throw Stop(StopKind::TooManyFiles);
  const bool first = table.spills == 1;
  const std::string part = first ? "(1 of 2) " : "(2 of 2) ";
  const long from = first ? 1 : table.split_slot;
  const int chunk = first ? channel::kChunk1 : channel::kChunk2;

  con.print(std::string("Large file listing. Starting breakdown file ") +
            (first ? "1" : "2") + " of 2.");
  con.print("Sorting large file list. " + part, false);
  sort_entries(table.slots, from, table.next);
  con.print("DONE!");
  con.print("Saving Large file list. " + part, false);
  const bool write = work.settings.write_chunks;
  if (write) {
    work.channels.open(chunk, work.settings.chunk_files[first ? 0 : 1], ChannelMode::Scratch);
  }
  const auto first_slot = static_cast<std::size_t>(from);
  const auto last_slot = static_cast<std::size_t>(table.next);
  // The chunk's bytes are kept: the merge reads them from here.
  std::string& bytes = work.chunk_copies[first ? 0 : 1];
  bytes.clear();
  std::size_t size = 0;
  for (std::size_t k = first_slot; k <= last_slot; ++k) size += table.slots[k].size() + 2;
  bytes.reserve(size);
  for (std::size_t k = first_slot; k <= last_slot; ++k) put_line(bytes, table.slots[k]);
  if (write) work.channels.write(chunk, bytes);
  if (first) table.split_slot = table.next;
  con.print("DONE!");
  if (write) work.channels.close(chunk);

  // Their buffer stays for the next chunk.
  table.slots.clear();
  table.store.clear_slots();
}

void load_listing(AreaWork& work, EntryTable& table) {
  Channels& ch = work.channels;
  work.console.print("Reading File Area" + number_text(static_cast<double>(work.area.number)) +
                     "listing.");
  // A listing shorter than its header lines is all header: it is kept as it
  // is, with nothing to sort.
  const long headers = work.settings.header_lines;
  for (long i = 1; i <= headers && !ch.at_end(channel::kBackup); ++i) {
    put_line(work.new_listing, ch.read_line(channel::kBackup));
  }

  table.next = 1;
  long chunk_start = 1;  // the first slot of the chunk being loaded
  bool spill_due = false;
  std::string line;
  for (;;) {
    if (table.store.low()) spill_due = true;
    if (ch.at_end(channel::kBackup)) break;
    ch.read_line(channel::kBackup, line);

    // A continuation line joins the entry before it in this chunk. One with
    // no entry before it (the listing's first body line) stays an entry of
    // its own, so its text is never lost.
    if (!line.empty() && line[0] == kMarker && table.next > chunk_start) {
      const auto last = static_cast<std::size_t>(table.next - 1);
      const std::size_t size = table.slots[last].size();
      if (size + line.size() > kMaxEntryLength) {
        throw DosError(DosFailure::EntryTooLong,
                       "joining continuation lines in " + ch.path_of(channel::kBackup));
      }
      table.store.remove(size);
      table.slots.append(last, line);
      table.store.add(size + line.size());
      continue;
    }

    // The spill waits for a line that starts an entry, so an entry and its
    // continuation lines always land in the same chunk.
    if (spill_due) {
      if (table.spills >= 1) throw Stop(StopKind::TooManyFiles);  // a third chunk
      spill(work, table);
      chunk_start = table.next;
      spill_due = false;
    }
    if (table.next > kLastEntrySlot) throw Stop(StopKind::TooManyFiles);
    table.store.add(line.size());
    table.slots.set(static_cast<std::size_t>(table.next), line);
    ++table.next;
  }
  ch.check_nothing_after_ctrl_z(channel::kBackup);
  if (table.spills == 1) spill(work, table);
}

}  // namespace listomat

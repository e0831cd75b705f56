#include "resort/chunk_merge.h"

#include "resort/entry_order.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

void copy_rest(Channels& ch, int from, int to) {
  while (!ch.at_end(from)) ch.write_line(to, ch.read_line(from));
}

// Merges chunk 1 (channel 5) and chunk 2 (channel 6) into `out`; equal
// lines come chunk 1's first.
void merge_into(Channels& ch, int out) {
  const int one = kChunk1Channel, two = kChunk2Channel;
  if (ch.at_end(one)) {
    copy_rest(ch, two, out);
    return;
  }
  std::string a = ch.read_line(one);
  if (ch.at_end(two)) {
    ch.write_line(out, a);
    copy_rest(ch, one, out);
    return;
  }
  std::string b = ch.read_line(two);
  for (;;) {
    if (compare_entries(a, b) > 0) {
      ch.write_line(out, b);
      if (ch.at_end(two)) {
        ch.write_line(out, a);
        copy_rest(ch, one, out);
        return;
      }
      b = ch.read_line(two);
    } else {
      ch.write_line(out, a);
      if (ch.at_end(one)) {
        ch.write_line(out, b);
        copy_rest(ch, two, out);
        return;
      }
      a = ch.read_line(one);
    }
  }
}

}  // namespace

void merge_chunks(RunState& state, const AreaNames& names) {
  Channels& ch = state.channels;
  state.console.print("Merging and sorting large file list 1 and 2.");
  // The merged entries go to the re-pass file, not to the new listing: the
  // listing (channel 3, its header lines already written) takes its name only
  // once, complete, so a run cut off here never leaves a half-made listing
  // that the next run would take for the board's own.
  ch.open(kChunk1Channel, state.chunk_file(1), OpenMode::Read);
  ch.open(kChunk2Channel, state.chunk_file(2), OpenMode::Read);
  ch.open(kRepassChannel, names.repass, OpenMode::Scratch);
  merge_into(ch, kRepassChannel);
  ch.close(kRepassChannel);
  ch.close(kChunk1Channel);
  ch.close(kChunk2Channel);

  // The re-pass: empty lines dropped, long entries broken into lines as the
  // write-back breaks them.
  ch.open(kRepassChannel, names.repass, OpenMode::Read);
  while (!ch.at_end(kRepassChannel)) {
    std::string line = ch.read_line(kRepassChannel);
    if (line.empty()) continue;
    write_entry(ch, kListingChannel, line);
  }
  ch.close(kRepassChannel);
  ch.remove(names.repass);
  ch.remove(state.chunk_file(1));
  ch.remove(state.chunk_file(2));
  state.spill_count = 0;
  state.console.print("Done!");
  finish_area(state);
}

}  // namespace listomat

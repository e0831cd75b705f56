#include "resort/chunk_merge.h"

#include "board/channel_numbers.h"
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
  const int one = channel::kChunk1, two = channel::kChunk2;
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

void merge_chunks(AreaWork& work) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  work.console.print("Merging and sorting large file list 1 and 2.");
  // The merged entries go to the re-pass file and then into the new listing
  // (channel 3, its header lines already written), which takes its name only
  // once, complete.
  ch.open(channel::kChunk1, work.settings.chunk_files[0], ChannelMode::Read);
  ch.open(channel::kChunk2, work.settings.chunk_files[1], ChannelMode::Read);
  ch.open(channel::kRepass, names.repass, ChannelMode::Scratch);
  merge_into(ch, channel::kRepass);
  ch.close(channel::kRepass);
  ch.close(channel::kChunk1);
  ch.close(channel::kChunk2);

  // The re-pass: empty lines dropped, long entries broken into lines as the
  // write-back breaks them.
  ch.open(channel::kRepass, names.repass, ChannelMode::Read);
  while (!ch.at_end(channel::kRepass)) {
    std::string line = ch.read_line(channel::kRepass);
    if (line.empty()) continue;
    write_entry(ch, channel::kListing, line);
  }
  ch.close(channel::kRepass);
  ch.remove(names.repass);
  ch.remove(work.settings.chunk_files[0]);
  ch.remove(work.settings.chunk_files[1]);
  if (work.chunk_files.owns_lock()) work.chunk_files.unlock();
  work.console.print("Done!");
}

}  // namespace listomat

#include "resort/chunk_merge.h"

#include "board/channel_numbers.h"
#include "io/tuning.h"
#include "resort/entry_order.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

// Takes the merged lines into the new listing: empty lines dropped, long
// entries broken into lines as the write-back breaks them.
class MergedLines {
 public:
  MergedLines(Channels& ch, std::string& listing, long& entries)
      : ch_(ch), listing_(listing), entries_(entries) {}
  void take(const std::string& line) {
    if (line.empty()) return;
    put_entry(listing_, line);
    ++entries_;
  }
  void take_rest(int from) {
    while (!ch_.at_end(from)) {
      ch_.read_line(from, line_);
      take(line_);
    }
  }

 private:
  Channels& ch_;
  std::string& listing_;
  long& entries_;
  std::string line_;
};

// Merges chunk 1 (channel 5) and chunk 2 (channel 6) into the new listing;
// equal lines come chunk 1's first.
void merge_into(Channels& ch, std::string& listing, long& entries) {
  const int one = channel::kChunk1, two = channel::kChunk2;
  MergedLines out(ch, listing, entries);
  if (ch.at_end(one)) {
    out.take_rest(two);
    return;
  }
  std::string a = ch.read_line(one);
  if (ch.at_end(two)) {
    out.take(a);
    out.take_rest(one);
    return;
  }
  std::string b = ch.read_line(two);
  for (;;) {
    if (compare_entries(a, b) > 0) {
      out.take(b);
      if (ch.at_end(two)) {
        out.take(a);
        out.take_rest(one);
        return;
      }
      ch.read_line(two, b);
    } else {
      out.take(a);
      if (ch.at_end(one)) {
        out.take(b);
        out.take_rest(two);
        return;
      }
      ch.read_line(one, a);
    }
  }
}

// Opens chunk `k` (0 or 1) for reading: the copy of what was written to it,
// read by the same line rules, or the file itself.
void open_chunk(AreaWork& work, int k) {
  const int channel = k == 0 ? channel::kChunk1 : channel::kChunk2;
  const std::string& path = work.settings.chunk_files[k];
  if (tuning().chunk_copies) {
    work.channels.open_copy(channel, path, std::move(work.chunk_copies[k]));
  } else {
    work.channels.open(channel, path, ChannelMode::Read);
  }
}

}  // namespace

void merge_chunks(AreaWork& work) {
  Channels& ch = work.channels;
  work.console.print("Merging and sorting large file list 1 and 2.");
  // The merged entries go straight into the new listing, its header lines
  // already there.
  open_chunk(work, 0);
  open_chunk(work, 1);
  merge_into(ch, work.new_listing, work.entries);
  ch.close(channel::kChunk1);
  ch.close(channel::kChunk2);
  ch.remove(work.settings.chunk_files[0]);
  ch.remove(work.settings.chunk_files[1]);
  if (work.chunk_files.owns_lock()) work.chunk_files.unlock();
  work.console.print("Done!");
}

}  // namespace listomat

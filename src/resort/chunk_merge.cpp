#include "resort/chunk_merge.h"

#include "board/channel_numbers.h"
#include "resort/entry_order.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

// Takes the merged lines into the new listing: empty lines dropped, long
// entries broken into lines as the write-back breaks them.
class MergedLines {
 public:
  explicit MergedLines(Channels& ch) : ch_(ch) {}
  void take(const std::string& line) {
    if (!line.empty()) write_entry(ch_, channel::kListing, line);
  }
  void take_rest(int from) {
    while (!ch_.at_end(from)) {
      ch_.read_line(from, line_);
      take(line_);
    }
  }

 private:
  Channels& ch_;
  std::string line_;
};

// Merges chunk 1 (channel 5) and chunk 2 (channel 6) into the new listing;
// equal lines come chunk 1's first.
void merge_into(Channels& ch) {
  const int one = channel::kChunk1, two = channel::kChunk2;
  MergedLines out(ch);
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

}  // namespace

void merge_chunks(AreaWork& work) {
  Channels& ch = work.channels;
  work.console.print("Merging and sorting large file list 1 and 2.");
  // The merged entries go straight into the new listing (channel 3, its
  // header lines already written), which takes its name only once, complete.
  // The chunks are read from the copies of what was written to them.
  ch.open_copy(channel::kChunk1, work.settings.chunk_files[0], std::move(work.chunk_copies[0]));
  ch.open_copy(channel::kChunk2, work.settings.chunk_files[1], std::move(work.chunk_copies[1]));
  merge_into(ch);
  ch.close(channel::kChunk1);
  ch.close(channel::kChunk2);
  ch.remove(work.settings.chunk_files[0]);
  ch.remove(work.settings.chunk_files[1]);
  if (work.chunk_files.owns_lock()) work.chunk_files.unlock();
  work.console.print("Done!");
}

}  // namespace listomat

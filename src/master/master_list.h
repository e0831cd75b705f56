// The master list, the stage the run hands each area to that writes to it:
// started once per run (title block, then the master header file) by the
// first area that writes to it, then written area by area, a re-sorted
// area's listing laid out and a CD-ROM area's ready-made listing copied. It
// is written under a hidden name for the whole run, which the in-progress
// record names, and takes its own name only at the normal end, so after any
// stop, failure or crash the master list of the night before stays whole.
//
// A text whose place in the master list is known (the texts of every area
// before it made) may be written there ahead of its area's turn, on any
// thread, while the run's thread goes on; the turn then passes over it.
// Nothing anyone can see changes: the master list is under its hidden name.
//
// text_of() and write_ahead() may be called from any thread, several at
// once; every other call comes from the run's thread, which has every write
// ahead over before the area's turn and before the master list is finished
// or dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/area_record.h"
#include "board/progress_record.h"
#include "console/console.h"
#include "io/channels.h"

namespace listomat {

struct MasterSettings {
  std::string header_file;      // configuration item 10
  std::string path;             // configuration item 11
  long header_lines = 0;        // configuration item 9
  std::string cdrom_directory;  // item 8, upper-cased; "NONE" turns the copy off
};

class MasterList {
 public:
  MasterList(Channels& channels, Console& console, ProgressRecord& record,
             MasterSettings settings);

  // The master list's text of a re-sorted area's new listing, from its
  // bytes: its header lines as they stand, then each line laid out.
  std::string text_of(std::string_view listing) const;
  // Appends a re-sorted area's text (text_of its new listing), its lines
  // printed on `lines`. Any failure is the merge-failed stop.
  void append_area(const Area& area, const std::string& text, Console& lines);
  // The same for a text of `length` bytes written ahead at the master
  // list's end: it is passed over.
  void pass_over_area(const Area& area, std::uint64_t length, Console& lines);

  bool started() const { return started_; }
  // The master list's length so far, where the next text goes.
  std::uint64_t length() const { return length_; }
  // Opens the master list, started, for writes ahead; false when it cannot
  // be (no text is then written ahead).
  bool open_for_writes_ahead() noexcept;
  // Writes `text` at byte `offset` of the master list beyond what the run's
  // thread has written; false when it could not be.
  bool write_ahead(std::uint64_t offset, std::string_view text) const noexcept;
  // Copies a CD-ROM area's ready-made listing, but its empty lines. Any
  // failure is the CD-ROM-listing stop.
  void copy_cdrom_area(const Area& area);
  // At the normal end: the master list, flushed, takes its name. Any failure
  // is the merge-failed stop.
  void finish();
  // At a stop or failure: the master list being written goes, and the
  // record no longer names it. Never throws.
  void drop() noexcept;

  // The title block the master list starts with, a line each.
  static std::vector<std::string> title_lines();
  // The master list's text for the listing open for reading on `channel`,
  // read to its end: its first `header_lines` lines as they stand, then
  // each line laid out; `most`, when known, the most bytes it can take.
  static std::string lay_out_listing(Channels& channels, int channel, long header_lines,
                                     std::size_t most = 0);

 private:
  // An area's lines around `put`, which puts its `length` bytes in place.
  void add_area(const Area& area, Console& lines, std::uint64_t length,
                const std::function<void()>& put);
  // Starts the master list, if this run has not yet. Any failure of the
  // master header or the master list is the missing-information stop.
  void start();
  void put_line(std::string_view line);

  Channels& channels_;
  Console& console_;
  ProgressRecord& record_;
  const MasterSettings settings_;
  bool started_ = false;
  int slot_ = -1;  // the record's slot naming the hidden file, while written
  std::uint64_t length_ = 0;
  std::string temporary_;  // the hidden name it is written under
  // The hidden file opened a second time, for the writes ahead, and the end
  // of the furthest of them: one made where a text that came out different
  // went is cut off at the end.
  std::unique_ptr<File> ahead_;
  mutable std::atomic<std::uint64_t> furthest_{0};
};

}  // namespace listomat

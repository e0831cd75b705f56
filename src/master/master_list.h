// The master list, the stage the run hands each area to that writes to it:
// started once per run (title block, then the master header file) by the
// first area that writes to it, then written area by area, a re-sorted
// area's listing laid out and a CD-ROM area's ready-made listing copied. It
// is written under a hidden name for the whole run, which the in-progress
// record names, and takes its own name only at the normal end, so after any
// stop, failure or crash the master list of the night before stays whole.
//
// text_of() may be called from any thread, several at once; every other
// call comes from the run's thread.
#pragma once

#include <string>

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
  std::string text_of(const std::string& listing) const;
  // Appends a re-sorted area's text (text_of its new listing). Any failure
  // is the merge-failed stop.
  void append_area(const Area& area, const std::string& text);
  // Copies a CD-ROM area's ready-made listing, but its empty lines. Any
  // failure is the CD-ROM-listing stop.
  void copy_cdrom_area(const Area& area);
  // At the normal end: the master list, flushed, takes its name. Any failure
  // is the merge-failed stop.
  void finish();
  // At a stop or failure: the master list being written goes, and the
  // record no longer names it. Never throws.
  void drop() noexcept;

  // The master list's text for the listing open for reading on `channel`,
  // read to its end: its first `header_lines` lines as they stand, then
  // each line laid out. A copy in memory (Channels::open_copy) whose lines
  // are all plain is taken as it lies, not read line by line. The text is
  // made in `buffer`, whose storage is used again.
  static std::string lay_out_listing(Channels& channels, int channel, long header_lines,
                                     std::string buffer = {});

 private:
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
};

}  // namespace listomat

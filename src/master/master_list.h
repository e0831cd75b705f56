// The master list, the stage the run hands each area to that writes to it:
// started once per run (title block, then the master header file) by the
// first area that writes to it, then written area by area, a re-sorted
// area's listing laid out and a CD-ROM area's ready-made listing copied. It
// is written under a hidden name for the whole run and takes its own name
// only at the normal end, so after any stop, failure or crash the master
// list of the night before stays whole.
#pragma once

#include <string>

#include "board/area_record.h"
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
  MasterList(Channels& channels, Console& console, MasterSettings settings);

  // Appends a re-sorted area's new listing: its header lines as they stand,
  // then each entry laid out. `laid_out`, when given, is that text made
  // beforehand from the same bytes (by lay_out_listing); else the listing is
  // read back. Any failure is the merge-failed stop.
  void append_area(const Area& area, const std::string* laid_out = nullptr);

  // The master list's text for the listing open for reading on `channel`,
  // read to its end: its first `header_lines` lines as they stand, then
  // each line laid out.
  // The text is made in `room`, whose storage is used again.
  static std::string lay_out_listing(Channels& channels, int channel, long header_lines,
                                     std::string room = {});
  // Copies a CD-ROM area's ready-made listing, but its empty lines. Any
  // failure is the CD-ROM-listing stop.
  void copy_cdrom_area(const Area& area);
  // At the normal end: the master list, flushed, takes its name. Any failure
  // is the merge-failed stop.
  void finish();

 private:
  // Starts the master list, if this run has not yet. Any failure is the
  // missing-information stop.
  void start();

  Channels& channels_;
  Console& console_;
  MasterSettings settings_;
  bool started_ = false;
};

}  // namespace listomat

// The board's area file SFFAREA.DAT, open on its channel for the whole run and
// read only: the area count and each area's record (see board/area_record.h
// for what a record holds).
#pragma once

#include <string>
#include <string_view>

#include "board/area_record.h"

namespace listomat {

class Channels;

// Opens data_directory + "SFFAREA.DAT" for record access on channel 2 and
// returns the number of whole records. A missing file is the no-area-file
// stop, naming the file.
long open_area_file(Channels& channels, std::string_view data_directory);

// The records of a walk through the areas in order, read a block at a time:
// one read for a block of areas, and never more than a block in memory.
class AreaRecords {
 public:
  explicit AreaRecords(Channels& channels) : channels_(channels) {}
  // Record `area` (from 1); areas come in order. Past the end of the file it
  // is all zero bytes.
  std::string_view record(long area);
  // The records read at a time: areas 1 to 16, 17 to 32, and so on.
  static constexpr long kBlock = 16;

 private:
  Channels& channels_;
  std::string block_;
  long first_ = 0;  // the area of the block's first record; 0 before any
};

}  // namespace listomat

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

// The records of a walk through the areas, each read as its area comes.
class AreaRecords {
 public:
  explicit AreaRecords(Channels& channels) : channels_(channels) {}
  // Record `area` (from 1). Past the end of the file it is all zero bytes.
  std::string_view record(long area);

 private:
  Channels& channels_;
  std::string record_;
  long read_ = 0;  // the area of the record read last; 0 before any
};

}  // namespace listomat

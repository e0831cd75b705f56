// What the steps of one area's re-sort share: the channels and console, the
// run's settings, the in-progress record, and the area with its names.
#pragma once

#include <string>

#include "board/area_names.h"
#include "board/area_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "resort/listing_resort.h"
#include "resort/progress_record.h"

namespace listomat {

struct AreaWork {
  AreaWork(Channels& ch, Console& con, const ResortSettings& s, ProgressRecord& r, Area a)
      : channels(ch), console(con), settings(s), record(r), area(std::move(a)),
        names(area.directory) {}

  Channels& channels;
  Console& console;
  const ResortSettings& settings;
  ProgressRecord& record;
  Area area;
  AreaNames names;
};

}  // namespace listomat

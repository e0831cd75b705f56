// What the steps of one area's sorting share: the channels and console, the
// run's settings, the area with its names, the chunk files while the area
// holds them, and the new listing's bytes as they are made.
#pragma once

#include <mutex>
#include <string>

#include "board/area_names.h"
#include "board/area_record.h"
#include "console/console.h"
#include "io/channels.h"
#include "io/mutex.h"
#include "resort/resort_settings.h"

namespace listomat {

struct AreaWork {
  AreaWork(Channels& ch, Console& con, const ResortSettings& s, Area a, Mutex& chunks)
      : channels(ch), console(con), settings(s), area(std::move(a)), names(area.directory),
        chunk_files(chunks, std::defer_lock) {}

  Channels& channels;
  Console& console;
  const ResortSettings& settings;
  Area area;
  AreaNames names;
  // The chunk files are the run's, not the area's: one area at a time uses
  // them, from its first spill to the end of its merge.
  std::unique_lock<Mutex> chunk_files;
  // The bytes of each chunk file as they were written: the merge reads them
  // from here, by the same line rules, instead of reading the files back.
  std::string chunk_copies[2];
  // The new listing: its header lines, then its sorted entries, and how
  // many entries it holds.
  std::string new_listing;
  long entries = 0;
};

}  // namespace listomat

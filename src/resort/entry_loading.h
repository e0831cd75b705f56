// Entry loading: the old listing's header lines pass straight to the new
// listing, and every later line goes into the entry table, continuation
// lines joined to the entry before them. When the store runs low the table
// is sorted and spilled to a chunk file; a listing needs at most two chunks.
// The lines of uploads set aside during the sort follow the old listing's.
#pragma once

#include <string>
#include <vector>

#include "io/content.h"

#include "resort/area_work.h"
#include "resort/entry_table.h"

namespace listomat {

struct LoadedLines {
  long backup_lines = 0;  // body lines of the old listing
  long upload_lines = 0;  // lines of the uploads set aside
  std::vector<Content> uploads;  // what each upload held, as it was read
};

// Reads the old listing on channel 4, then each of `uploads` (hidden names
// beside the listing, in order), into `table`; the header lines go to the
// new listing's bytes. Afterwards table.spills is 0 (the table holds the
// whole listing) or 2 (two chunk files). A listing with data after the
// Ctrl-Z that ends it fails with "Data follows a Ctrl-Z", since sorting it
// would move the Ctrl-Z and hide entries from the board.
LoadedLines load_listing(AreaWork& work, EntryTable& table,
                         const std::vector<std::string>& uploads);

// Sorts the table's current chunk and writes it to chunk file 1 or 2.
void spill(AreaWork& work, EntryTable& table);

}  // namespace listomat

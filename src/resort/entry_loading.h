// Entry loading: the old listing's header lines pass straight to the new
// listing, and every later line goes into the entry table, continuation
// lines joined to the entry before them. When the store runs low the table
// is sorted and spilled to a chunk file; a listing needs at most two chunks.
#pragma once

#include "resort/area_work.h"
#include "resort/entry_table.h"

namespace listomat {

// Reads the listing open on channel 4 into `table`; the header lines go to
// the new listing's bytes. Afterwards table.spills is 0 (the table holds the
// whole listing) or 2 (two chunk files). A listing with data after the
// Ctrl-Z that ends it fails with "Data follows a Ctrl-Z", since sorting it
// would move the Ctrl-Z and hide entries from the board.
void load_listing(AreaWork& work, EntryTable& table);

// Sorts the table's current chunk and writes it to chunk file 1 or 2 (in a
// check of the board, counts it and writes nothing).
void spill(AreaWork& work, EntryTable& table);

}  // namespace listomat

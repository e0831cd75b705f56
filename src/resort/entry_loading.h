// Entry loading: the old listing's header lines pass straight to the new
// listing, and every later line goes into the entry table, continuation
// lines joined to the entry before them. When the store runs low the table
// is sorted and spilled to a chunk file; a listing needs at most two chunks.
#pragma once

#include "resort/entry_table.h"
#include "resort/swap_in.h"
#include "run/run_state.h"

namespace listomat {

// Reads channel 4 into `table` (channels 3 and 4 open). Afterwards the spill
// count is 0 (the table holds the whole listing) or 2 (two chunk files).
void load_listing(RunState& state, EntryTable& table);

// Sorts the table's current chunk and writes it to chunk file 1 or 2.
void spill(RunState& state, EntryTable& table);

}  // namespace listomat

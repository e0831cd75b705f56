// The write-back of a listing that loaded whole: the table is sorted and
// written to the new listing after the header lines, long entries broken at
// their markers.
#pragma once

#include "resort/entry_table.h"
#include "run/run_state.h"

namespace listomat {

void sort_and_write_back(RunState& state, EntryTable& table);

// Writes one entry to a channel as the lines of the long-entry split.
void write_entry(Channels& channels, int channel, const std::string& entry);

}  // namespace listomat

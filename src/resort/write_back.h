// The write-back of a listing that loaded whole: the table is sorted and
// written after the header lines, long entries broken at their markers, and
// the area finished.
#pragma once

#include "resort/entry_table.h"
#include "run/run_state.h"

namespace listomat {

void sort_and_write_back(RunState& state, EntryTable& table);

// Writes one entry to a channel as the lines of the long-entry split.
void write_entry(Channels& channels, int channel, const std::string& entry);

// Closes the listing and the backup, ends the area's in-progress mark and
// prints the completion line.
void finish_area(RunState& state);

}  // namespace listomat

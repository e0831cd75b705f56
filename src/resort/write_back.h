// The write-back of a listing that loaded whole: the table is sorted and
// written to the new listing after the header lines, long entries broken at
// their markers.
#pragma once

#include "resort/area_work.h"
#include "resort/entry_table.h"

namespace listomat {

void sort_and_write_back(AreaWork& work, EntryTable& table);

// Writes one entry to a channel as the lines of the long-entry split.
void write_entry(Channels& channels, int channel, std::string_view entry);

}  // namespace listomat

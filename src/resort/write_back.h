// The write-back of a listing that loaded whole: the table is sorted and its
// entries go to the new listing's bytes after the header lines, long entries
// broken at their markers.
#pragma once

#include <string>
#include <string_view>

#include "resort/area_work.h"
#include "resort/entry_table.h"

namespace listomat {

void sort_and_write_back(AreaWork& work, EntryTable& table);

// Appends `line` and its CR LF to a listing's bytes.
void put_line(std::string& listing, std::string_view line);
// Appends one entry as the lines of the long-entry split.
void put_entry(std::string& listing, std::string_view entry);

}  // namespace listomat

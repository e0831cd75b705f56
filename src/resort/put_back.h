// The put-back of an area cut short: at a stop, a failure or an interrupt in
// its turn, and at the start of a later run for each area that the record of
// an interrupted run names. What each name holds decides, by the table in
// doc/design.md ("Recovery"), never a file's number:
//
// - the new listing took the name (SFFILES.BBS holds it, or it with lines
//   the board added since): the file that came back is the listing as it
//   was, which becomes FILE_LST.OLD; the entries that came into it (what the
//   board wrote just before the naming) and the listing lacks are added at
//   the listing's end, or, where the board changed it in place, the listing
//   is made anew from it;
// - it did not: SFFILES.BBS is the board's listing, whatever the board did to
//   it since; the new listing goes, unless it holds lines taken in from an
//   earlier naming of the same turn, whose entries the listing then gets;
// - SFFILES.BBS is missing: what the run last held of it goes back.
//
// Entries are added only where the listing lacks them, counted as often as
// they stand, so no put-back ever holds an entry twice, however often it is
// made. Records of the earlier forms are read as far as what they hold
// allows; where they cannot tell two files apart, both are kept, and the
// line names them.
#pragma once

#include <exception>
#include <string>

#include "board/progress_record.h"
#include "board/progress_slot.h"
#include "console/console.h"
#include "io/channels.h"

namespace listomat {

struct PutBackSettings {
  long header_lines = 0;
  bool keep_old_backups = false;  // the backup policy NO
  std::string chunk_files[2];     // removed with the area's own temporaries
};

struct PutBack {
  bool whole = false;  // the listing is whole under its name, on disk
  bool acted = false;  // something was put back, taken in or kept aside
  std::string line;    // what was done, for the screen
  std::exception_ptr failure = nullptr;  // what kept it from being made whole
};

// Makes the area the slot names whole, and removes the files it was
// writing. Before it writes a listing anew, the slot learns of it (in
// `slot` and on disk). Never throws: what it cannot do, the line says, and
// the slot stays for the next run.
PutBack put_back_area(Channels& channels, Console& console, ProgressRecord& record,
                    int slot_index, ProgressSlot& slot, const PutBackSettings& settings) noexcept;

// Removes the chunk files and a re-pass file an earlier version left.
// Never throws.
void remove_area_temporaries(Channels& channels, const std::string& directory,
                             const PutBackSettings& settings) noexcept;

// Removes the hidden files a master list's slot names as being written.
// Never throws.
void remove_master_leftovers(Channels& channels, const ProgressSlot& slot) noexcept;

}  // namespace listomat

// The listing swap-in: the listing and its backup are checked before
// anything moves, the record learns what the listing holds, SFFILES.BBS is
// moved aside to FILE_LST.OLD under the backup policy, and the backup is
// opened as the source (channel 4).
#pragma once

#include <optional>
#include <string>

#include "io/content.h"
#include "io/file_system.h"
#include "resort/area_in_progress.h"
#include "resort/area_work.h"

namespace listomat {

// What the swap-in checks before anything moves: the listing (which must
// be a plain file) and its backup (a plain file if there is one), each with
// one host name at most. Returns what the listing is.
FileInfo look_before_moving(AreaWork& work);

// The record's slot for the area, knowing what its listing holds.
ProgressSlot progress_slot_for(const AreaWork& work, const Content& listing);

// The swap-in of an area worked on step by step: the record learns what the
// listing holds and the hidden file the new listing goes to, which is
// opened (channel 3); the listing moves aside. From the record's write on,
// the area is in progress, and a stop puts its listing back.
void swap_in(AreaWork& work, std::optional<AreaInProgress>& in_progress);

// Moves the listing aside to its backup under the backup policy, and says
// so. A listing or backup that is no longer a plain file refuses the move,
// from the move's own lookup.
void move_aside(AreaWork& work, AreaInProgress& area);

// Opens the new listing on channel 3, written under the hidden name
// `temporary` beside the listing (which the record names by now).
void begin_new_listing(AreaWork& work, const std::string& temporary);
// Writes `bytes` to the new listing open on channel 3 and finishes it on
// disk under its hidden name, with the owner and mode of `like`; no name is
// given to it.
void finish_new_listing(Channels& channels, const std::string& bytes, const FileInfo& like);

// A listing an upload made under the listing's name: the slot learns what
// it holds (on disk), then it is set aside under a hidden name beside it,
// one no other file has, so its lines join the area's.
void set_aside_upload(Channels& channels, ProgressRecord& record, int slot_index,
                      const AreaNames& names, ProgressSlot& slot);

}  // namespace listomat

// The listing swap-in: the listing and its backup are looked at before
// anything moves; then the new listing is opened (channel 3,
// under a hidden name until it is finished), the in-progress record written,
// SFFILES.BBS moved aside to FILE_LST.OLD under the backup policy, and the
// backup opened as the source (channel 4).
#pragma once

#include <optional>

#include "io/file_system.h"
#include "resort/area_in_progress.h"
#include "resort/area_work.h"

namespace listomat {

// What the swap-in looks at before anything moves: the listing (which must
// be a plain file) and its backup (a plain file if there is one), each with
// one host name at most. Returns what the listing is, and tells what the
// backup is through `backup` when given.
FileInfo look_before_moving(AreaWork& work, FileInfo* backup = nullptr);

// The record's entry for the area whose listing is `listing`.
ProgressSlot progress_slot_for(const AreaWork& work, const FileInfo& listing);

// From the opening of the new listing on, the area is in progress: a stop
// puts its listing back.
void swap_in(AreaWork& work, std::optional<AreaInProgress>& in_progress);

// Moves the listing aside to its backup under the backup policy, and says so.
// `vet` is shown what the listing and the backup are at each try, from the
// move's own look, and may refuse the move by throwing.
void move_aside(AreaWork& work, AreaInProgress& area,
                const FileSystem::RenameVet& vet = {});

// Opens a new listing on channel 3 (keeping a copy of its bytes for the
// master list's text when the run wants one) and writes the record that
// names it; used again when uploads call for the area to be sorted once more.
void begin_new_listing(AreaWork& work, AreaInProgress& area);

}  // namespace listomat

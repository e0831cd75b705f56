#include "resort/swap_in.h"

#include "io/stop.h"
#include "resort/progress_record.h"

namespace listomat {

void swap_in(RunState& state, const AreaNames& names) {
  Channels& ch = state.channels;
  write_progress_record(state, names);
  bool backup_removed = false;
  for (;;) {
    try {
      ch.rename(names.listing, names.backup);
      break;
    } catch (const DosError& error) {
      // Only a backup left by an earlier run is cured by removing it, and only
      // once: any other failure, or a second one, is reported as it is.
      if (error.failure() != DosFailure::FileAlreadyExists || backup_removed) throw;
      if (state.config.backup_policy == "NO") throw Stop(StopKind::BackupExists);
      // Create it empty first, so it surely exists, then delete it.
      ch.open(kBackupChannel, names.backup, OpenMode::Write);
      ch.close(kBackupChannel);
      ch.remove(names.backup);
      backup_removed = true;
    }
  }
  state.in_progress = AreaInProgress{names.directory};
  state.console.print("Renaming " + names.listing + " to " + names.backup + ".");
  ch.open(kListingChannel, names.listing, OpenMode::Write);
  ch.open(kBackupChannel, names.backup, OpenMode::Read);
}

}  // namespace listomat

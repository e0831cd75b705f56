#include "resort/listing_look.h"

#include "board/stop.h"

namespace listomat {

ListingLook look_before_sorting(AreaWork& work) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  // Everything the naming will touch is checked first, so a listing that is
  // not a plain file, or a name with several host spellings, stops the run
  // before anything in the area is made.
  const std::string listing = ch.normalise(names.listing);
  const std::string backup = ch.normalise(names.backup);
  ListingLook look;
  try {
    look.listing = ch.file_system().stat(listing);
    if (!look.listing.exists) throw DosError(DosFailure::FileNotFound);
    if (!look.listing.regular) throw not_a_regular_file(look.listing);
    look.backup = ch.file_system().stat(backup);
    if (look.backup.exists && !look.backup.regular) throw not_a_regular_file(look.backup);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw error.relocated("rename " + listing + " to " + backup);
  }
  return look;
}

FileSystem::RenameVet look_at_naming(AreaWork& work) {
  return [&work](const FileInfo&, const FileInfo& listing) {
    Channels& ch = work.channels;
    const std::string backup_path = ch.normalise(work.names.backup);
    try {
      if (!listing.exists) throw DosError(DosFailure::FileNotFound);
      if (!listing.regular) throw not_a_regular_file(listing);
      const FileInfo backup = ch.file_system().stat(backup_path);
      if (backup.exists && !backup.regular) throw not_a_regular_file(backup);
      if (work.settings.keep_old_backups && backup.exists) throw Stop(StopKind::BackupExists);
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
      throw error.relocated("rename " + ch.normalise(work.names.listing) + " to " + backup_path);
    }
  };
}

}  // namespace listomat

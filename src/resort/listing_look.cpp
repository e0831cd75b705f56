#include "resort/listing_look.h"

#include "board/stop.h"

namespace listomat {

namespace {

// The listing must be a plain file, and its backup, if there is one, a plain
// file too: what the backup is.
FileInfo plain_names(Channels& ch, const FileInfo& listing, const std::string& backup) {
  if (!listing.exists) throw DosError(DosFailure::FileNotFound);
  if (!listing.regular) throw not_a_regular_file(listing);
  const FileInfo found = ch.file_system().stat(backup);
  if (found.exists && !found.regular) throw not_a_regular_file(found);
  return found;
}

// `look`, whose failure names the naming the night makes.
template <typename Look>
void at_naming(const std::string& listing, const std::string& backup, Look look) {
  try {
    look();
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw error.relocated("rename " + listing + " to " + backup);
  }
}

}  // namespace

ListingLook look_before_sorting(AreaWork& work) {
  Channels& ch = work.channels;
  // Everything the naming will touch is checked first, so a listing that is
  // not a plain file, or a name with several host spellings, stops the run
  // before anything in the area is made.
  const std::string listing = ch.normalise(work.names.listing);
  const std::string backup = ch.normalise(work.names.backup);
  ListingLook look;
  at_naming(listing, backup, [&] {
    look.listing = ch.file_system().stat(listing);
    look.backup = plain_names(ch, look.listing, backup);
  });
  return look;
}

FileSystem::RenameVet look_at_naming(AreaWork& work) {
  return [&work](const FileInfo&, const FileInfo& listing) {
    Channels& ch = work.channels;
    const std::string backup = ch.normalise(work.names.backup);
    at_naming(ch.normalise(work.names.listing), backup, [&] {
      const bool backup_exists = plain_names(ch, listing, backup).exists;
      if (work.settings.keep_old_backups && backup_exists) throw Stop(StopKind::BackupExists);
    });
  };
}

}  // namespace listomat

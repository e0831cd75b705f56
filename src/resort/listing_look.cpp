#include "resort/listing_look.h"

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

}  // namespace listomat

#include "resort/swap_in.h"

#include "board/channel_numbers.h"
#include "board/stop.h"

namespace listomat {

FileInfo look_before_moving(AreaWork& work) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  // Everything the move will touch is checked first, so a listing that is
  // not a plain file, or a name with several host spellings, stops the run
  // before anything in the area changes.
  const std::string move = "rename " + ch.normalise(names.listing) + " to " +
                           ch.normalise(names.backup);
  FileInfo listing;
  try {
    listing = ch.file_system().stat(ch.normalise(names.listing));
    if (!listing.exists) throw DosError(DosFailure::FileNotFound);
    if (!listing.regular) throw not_a_regular_file(listing);
    const FileInfo backup = ch.file_system().stat(ch.normalise(names.backup));
    if (backup.exists && !backup.regular) throw not_a_regular_file(backup);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw error.relocated(move);
  }
  return listing;
}

ProgressSlot progress_slot_for(const AreaWork& work, const Content& listing) {
  ProgressSlot slot;
  slot.area = work.area.number;
  slot.directory = work.names.directory;
  slot.listing = listing;
  return slot;
}

void move_aside(AreaWork& work, AreaInProgress& area) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  bool backup_removed = false;
  for (;;) {
    // Last night's backup is replaced by the move itself, where the board
    // lets old backups go: one step, in which either the old backup or the
    // listing holds the name. Two names of one file are the exception (a
    // rename between them changes nothing): that backup is removed first.
    const Replace replace =
        work.settings.keep_old_backups || backup_removed ? Replace::No : Replace::Yes;
    const auto vet = [&](const FileInfo& listing, const FileInfo& backup) {
      if (!listing.exists) return;  // the move says "File not found"
      if (!listing.regular || (backup.exists && !backup.regular)) {
        throw DosError(DosFailure::AccessError);
      }
      if (replace == Replace::Yes && backup.exists && listing.id == backup.id) {
        throw DosError(DosFailure::FileAlreadyExists);
      }
    };
    try {
      // Not flushed here: the flush of the directory when the new listing
      // takes its name puts both names on disk, and a power cut before it
      // leaves either name, which the record lets the next run tell apart.
      ch.rename(names.listing, names.backup, replace, Channels::Flush::Later, vet);
      break;
    } catch (const DosError& error) {
      // From a failure that came after the effect on, the listing may be in
      // the backup alone: a stop must put it back.
      if (error.effect_may_have_happened()) area.moved = true;
      // Only a backup left by an earlier run is cured by removing it, and only
      // once: any other failure, or a second one, is reported as it is.
      if (error.failure() != DosFailure::FileAlreadyExists || backup_removed ||
          error.effect_may_have_happened()) {
        throw;
      }
      if (work.settings.keep_old_backups) throw Stop(StopKind::BackupExists);
      // A backup that is the listing under another name goes, with no flush
      // of its own: the move that follows comes after it in the directory
      // and is flushed with it.
      ch.remove(names.backup);
      backup_removed = true;
    }
  }
  area.moved = true;
  work.console.print("Renaming " + names.listing + " to " + names.backup + ".");
}

void begin_new_listing(AreaWork& work, const std::string& temporary) {
  work.channels.open_write(channel::kListing, work.names.listing, temporary);
}

void finish_new_listing(Channels& ch, const std::string& bytes, const FileInfo& like) {
  ch.write(channel::kListing, bytes);
  ch.keep_attributes_of(channel::kListing, like);
  ch.close_unnamed(channel::kListing);
}

void set_aside_upload(Channels& ch, ProgressRecord& record, int slot_index,
                      const AreaNames& names, ProgressSlot& slot) {
  const Content content = ch.content_of_file(names.listing);
  const std::string name =
      ch.free_hidden_name(names.listing, "up", static_cast<int>(slot.uploads.size()) + 1);
  slot.uploads.push_back({last_component(name), content});
  record.write(slot_index, slot);
  ch.rename(names.listing, name);
}

void swap_in(AreaWork& work, std::optional<AreaInProgress>& in_progress) {
  const FileInfo before = look_before_moving(work);
  // The record knows what the listing holds before it may move, and the
  // hidden file before it is made: a run cut off from here on tells the
  // listing from any other file under its name, and removes that file.
  const Content listing = work.channels.content_of_file(work.names.listing);
  const std::string temporary = work.channels.free_hidden_name(work.names.listing, "lmtmp");
  in_progress = AreaInProgress{work.names, progress_slot_for(work, listing),
                               work.record.take_slot(), false, before, {}};
  in_progress->slot.writing = {last_component(temporary)};
  work.record.write(in_progress->slot_index, in_progress->slot);
  begin_new_listing(work, temporary);
  in_progress->temporary = temporary;
  move_aside(work, *in_progress);
  work.channels.open(channel::kBackup, work.names.backup, ChannelMode::Read);
}

}  // namespace listomat

#include "resort/put_back.h"

#include "board/channel_numbers.h"

namespace listomat {

namespace {

// Uploads arriving for ever would keep a put-back from finishing; after this
// many rounds it gives up and leaves the record for the next run.
constexpr int kMaxRounds = 20;

// Keeps interrupts from stopping the put-back for as long as it runs.
class InterruptsHeld {
 public:
  explicit InterruptsHeld(Channels& ch) : ch_(ch) { ch_.hold_interrupts(true); }
  ~InterruptsHeld() { ch_.hold_interrupts(false); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  Channels& ch_;
};

// How many uploads of the area are set aside: they are numbered from 1 and
// removed from the highest down, so they always run 1 to k.
int uploads_set_aside(Channels& ch, const AreaNames& names) {
  int k = 0;
  while (ch.exists(names.upload(k + 1))) ++k;
  return k;
}

// Copies the bytes of the file on `from` to `to` as they lie, but for the
// Ctrl-Z bytes at its very end; returns the number of lines copied and
// whether the last byte copied ends a line.
struct Copied {
  long lines = 0;
  bool ends_line = true;
};
Copied copy_bytes(Channels& ch, int from, int to) {
  Copied copied;
  std::string held;  // Ctrl-Z bytes not yet known to be at the end
  bool any = false;
  char buf[16 * 1024];
  while (const std::size_t n = ch.read_raw(from, buf, sizeof buf)) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= n; ++i) {
      if (i < n && buf[i] != kCtrlZ) continue;
      if (i > start) {  // a run of other bytes: what was held was not the end
        if (!held.empty()) ch.write(to, held);
        held.clear();
        const std::string_view run(buf + start, i - start);
        ch.write(to, run);
        for (char c : run) copied.lines += c == '\n';
        copied.ends_line = run.back() == '\n' || run.back() == '\r';
        any = true;
      }
      if (i < n) held += kCtrlZ;
      start = i + 1;
    }
  }
  if (any && !copied.ends_line) ++copied.lines;
  return copied;
}

// Opens a new listing, to have the backup's owner and mode, and copies the
// backup's bytes into it; the listing stays open on its channel.
Copied start_listing_from_backup(Channels& ch, const AreaNames& names, const FileInfo& backup) {
  ch.open(channel::kListing, names.listing, ChannelMode::Write);
  ch.keep_attributes_of(channel::kListing, backup);
  ch.open(channel::kBackup, names.backup, ChannelMode::Read);
  const Copied copied = copy_bytes(ch, channel::kBackup, channel::kListing);
  ch.close(channel::kBackup);
  return copied;
}

}  // namespace

PutBack put_back_listing(Channels& ch, ProgressRecord& progress, int slot_index,
                         const AreaNames& names, ProgressSlot& record,
                         const std::string (&chunk_files)[2]) noexcept {
  InterruptsHeld held(ch);
  PutBack result;
  try {
    for (int round = 1;; ++round) {
      if (round > kMaxRounds) {
        throw DosError(DosFailure::ListingKeepsChanging, "put back " + names.listing);
      }
      const FileInfo listing = ch.stat(names.listing);
      const int uploads = uploads_set_aside(ch, names);
      if (listing.exists) {
        // The listing that never moved, or the sorted one: whole as it stands.
        // A record of the earlier form knows neither; it takes the listing
        // under its name for whole, as that form always did.
        const bool own = !record.knows_files || listing.id == record.listing ||
                         listing.id == record.sorted;
        if (own) {
          // Uploads set aside before the sorted listing was written are in it.
          if (uploads > 0 && listing.id != record.sorted) {
            throw DosError(DosFailure::FileAlreadyExists, "take in " + names.upload(uploads));
          }
          for (int k = uploads; k >= 1; --k) ch.remove(names.upload(k));
          ch.sync_directory_of(names.listing);
          if (!result.acted) result.line = names.listing + " is whole.";
          break;
        }
        // An upload made a listing of its own under the name: it is set aside
        // with the others, and its lines join the old listing's below.
        ch.rename(names.listing, names.upload(uploads + 1));
        result.acted = true;
        continue;
      }
      result.acted = true;
      const FileInfo backup = ch.stat(names.backup);
      if (!backup.exists) throw DosError(DosFailure::FileNotFound, "restore from " + names.backup);
      if (uploads == 0) {
        // A hard link needs no free space, so this works on a full disk; where
        // the host refuses one, the backup goes back under the listing's name,
        // and where that fails too its bytes are copied.
        try {
          ch.link(names.backup, names.listing);
        } catch (const DosError& e) {
          if (e.failure() == DosFailure::FileAlreadyExists || e.effect_may_have_happened()) continue;
          try {
            ch.rename(names.backup, names.listing);
          } catch (const DosError& again) {
            if (again.failure() == DosFailure::FileAlreadyExists ||
                again.effect_may_have_happened()) {
              continue;
            }
            start_listing_from_backup(ch, names, backup);
            ch.close(channel::kListing, Replace::No);
          }
        }
        result.line = "Restored " + names.listing + " from " + names.backup + ".";
      } else {
        // The old listing's bytes, then each upload's, under the listing's name.
        Copied last = start_listing_from_backup(ch, names, backup);
        long lines = 0;
        for (int k = 1; k <= uploads; ++k) {
          if (!last.ends_line) ch.write(channel::kListing, "\r\n");
          ch.open(channel::kUpload, names.upload(k), ChannelMode::Read);
          last = copy_bytes(ch, channel::kUpload, channel::kListing);
          lines += last.lines;
          ch.close(channel::kUpload);
        }
        // The record knows the joined file before it takes the name, so a run
        // cut off from here on finds it the area's own.
        record.sorted = ch.file_id(channel::kListing);
        progress.write(slot_index, record);
        try {
          ch.close(channel::kListing, Replace::No);
        } catch (const DosError& e) {
          if (e.failure() == DosFailure::FileAlreadyExists && !e.effect_may_have_happened()) {
            continue;
          }
          throw;
        }
        result.line = "Restored " + names.listing + " from " + names.backup + " and " +
                      std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                      " uploaded meanwhile.";
        // The backup holds what the listing holds again, uploads and all, as
        // after any put-back; where that cannot be made, it keeps what it had.
        const std::string twin = hidden_name(names.backup, "lmlnk");
        try {
          if (ch.exists(twin)) ch.remove(twin);
          ch.link(names.listing, twin);
          ch.rename(twin, names.backup, Replace::Yes);
        } catch (const DosError&) {
          try {
            if (ch.exists(twin)) ch.remove(twin);
          } catch (const DosError&) {
          }
        }
        // The uploads' lines are in the listing now; their files go.
        for (int k = uploads; k >= 1; --k) ch.remove(names.upload(k));
      }
      break;
    }
    result.whole = true;
  } catch (const DosError& error) {
    for (int c : channel::kAreaChannels) ch.discard(c);
    result.whole = false;
    result.line = "Could not restore " + names.listing + " (" + error.describe() +
                  "): the listing is in " + names.backup + ".";
  }
  for (const std::string& temporary : {names.repass, chunk_files[0], chunk_files[1]}) {
    try {
      if (ch.exists(temporary)) ch.remove(temporary);
    } catch (const DosError&) {
      // A leftover temporary is replaced, or refused by name, at the next run.
    }
  }
  return result;
}

}  // namespace listomat

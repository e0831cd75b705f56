#include "resort/put_back.h"

#include <vector>

#include "board/channel_numbers.h"
#include "resort/swap_in.h"

namespace listomat {

namespace {

// Uploads arriving for ever would keep a put-back from finishing; after this
// many rounds it gives up and leaves the record for the next run.
constexpr int kMaxRounds = 20;

// What the file under the listing's name is, as far as the slot can tell.
enum class Found { Sorted, Unmoved, Newcomer, CannotTell };

Found what_listing_is(Channels& ch, const AreaNames& names, const ProgressSlot& slot,
                      const FileInfo& listing) {
  switch (slot.form) {
    case ProgressSlot::Form::Names:
      return Found::Unmoved;  // that form took the listing under its name for whole
    case ProgressSlot::Form::Numbers:
      // All that form holds: numbers, which a copied board no longer has.
      if (listing.id == slot.sorted_number) return Found::Sorted;
      if (listing.id == slot.listing_number) return Found::Unmoved;
      return Found::CannotTell;
    case ProgressSlot::Form::Contents:
      break;
  }
  const Content content = ch.content_of_file(names.listing);
  if (slot.sorted && content == *slot.sorted) return Found::Sorted;
  if (slot.listing && content == *slot.listing) return Found::Unmoved;
  return Found::Newcomer;
}

// The uploads the area set aside that are there: those the slot names and
// that hold what it says, in order, to take in; the ones that hold
// something else, to leave alone. The earlier forms named them 1 to k.
struct Uploads {
  std::vector<std::string> taken;
  std::vector<std::string> left;
};

Uploads uploads_set_aside(Channels& ch, const AreaNames& names, const ProgressSlot& slot) {
  Uploads u;
  if (slot.form != ProgressSlot::Form::Contents) {
    for (int k = 1; ch.exists(names.earlier_upload(k)); ++k) u.taken.push_back(names.earlier_upload(k));
    return u;
  }
  for (const ProgressSlot::Upload& upload : slot.uploads) {
    const std::string path = names.beside(upload.name);
    if (!ch.exists(path)) continue;  // taken in and removed already
    (ch.content_of_file(path) == upload.content ? u.taken : u.left).push_back(path);
  }
  return u;
}

std::string left_alone(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    text += " " + path + " holds something else than was set aside there; left as it is.";
  }
  return text;
}

// A file's bytes as they lie, but for the Ctrl-Z bytes at its very end.
std::string bytes_of(Channels& ch, const std::string& path) {
  ch.open(channel::kWhole, path, ChannelMode::Read);
  std::string bytes = ch.read_raw_all(channel::kWhole);
  ch.close(channel::kWhole);
  while (!bytes.empty() && bytes.back() == kCtrlZ) bytes.pop_back();
  return bytes;
}

bool ends_line(const std::string& bytes) {
  return bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
}

long lines_in(const std::string& bytes) {
  long lines = 0;
  for (char c : bytes) lines += c == '\n';
  return lines + (ends_line(bytes) ? 0 : 1);
}

// What the put-back works on: the area's names and slot, and the record.
struct PutBackArea {
  Channels& ch;
  ProgressRecord& record;
  int slot_index;
  const AreaNames& names;
  ProgressSlot& slot;
};

// The old listing's bytes, then each upload's, written under the listing's
// name: the slot knows the new file before it is made. False, with nothing
// named, when a listing appeared under the name meanwhile.
bool join(PutBackArea& a, const FileInfo& backup, const std::vector<std::string>& uploads,
          long& lines) {
  std::string bytes = bytes_of(a.ch, a.names.backup);
  lines = 0;
  for (const std::string& upload : uploads) {
    if (!ends_line(bytes)) bytes += "\r\n";
    const std::string more = bytes_of(a.ch, upload);
    lines += lines_in(more);
    bytes += more;
  }
  const std::string temporary = a.ch.free_hidden_name(a.names.listing, "lmtmp");
  const std::string twin = a.ch.free_hidden_name(a.names.backup, "lmlnk");
  a.slot.sorted = content_of(bytes);
  a.slot.writing = {last_component(temporary), last_component(twin)};
  a.record.write(a.slot_index, a.slot);
  a.ch.open_write(channel::kListing, a.names.listing, temporary);
  a.ch.write(channel::kListing, bytes);
  a.ch.keep_attributes_of(channel::kListing, backup);
  try {
    a.ch.close(channel::kListing, Replace::No);
  } catch (const DosError& e) {
    if (e.failure() != DosFailure::FileAlreadyExists || e.effect_may_have_happened()) throw;
    return false;
  }
  if (uploads.empty()) return true;
  // The backup holds what the listing holds again, uploads and all, as after
  // any put-back; where that cannot be made, it keeps what it had.
  try {
    a.ch.link(a.names.listing, twin);
    a.ch.rename(twin, a.names.backup, Replace::Yes);
  } catch (const DosError&) {
    try {
      if (a.ch.exists(twin)) a.ch.remove(twin);
    } catch (const DosError&) {
    }
  }
  for (const std::string& upload : uploads) a.ch.remove(upload);
  return true;
}

// The listing is missing: the backup goes back under its name, with every
// upload set aside. Without uploads a hard link needs no free space, so
// this works on a full disk; where the host refuses one, the backup goes
// back under the listing's name, and where that fails too its bytes are
// copied. False when a listing appeared under the name meanwhile.
bool restore(PutBackArea& a, PutBack& result) {
  const FileInfo backup = a.ch.stat(a.names.backup);
  if (!backup.exists) throw DosError(DosFailure::FileNotFound, "restore from " + a.names.backup);
  result.acted = true;
  const Uploads uploads = uploads_set_aside(a.ch, a.names, a.slot);
  long lines = 0;
  if (!uploads.taken.empty()) {
    if (!join(a, backup, uploads.taken, lines)) return false;
    result.line = "Restored " + a.names.listing + " from " + a.names.backup + " and " +
                  std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                  " uploaded meanwhile." + left_alone(uploads.left);
    return true;
  }
  try {
    a.ch.link(a.names.backup, a.names.listing);
  } catch (const DosError& e) {
    if (e.failure() == DosFailure::FileAlreadyExists || e.effect_may_have_happened()) return false;
    try {
      a.ch.rename(a.names.backup, a.names.listing);
    } catch (const DosError& again) {
      if (again.failure() == DosFailure::FileAlreadyExists || again.effect_may_have_happened()) {
        return false;
      }
      if (!join(a, backup, {}, lines)) return false;
    }
  }
  result.line = "Restored " + a.names.listing + " from " + a.names.backup + "." +
                left_alone(uploads.left);
  return true;
}

// The listing under its name is whole: the sorted one holds every upload set
// aside, whose files go; beside one that never moved they are kept as they
// are. A listing the slot cannot tell from an upload is kept as the listing,
// and the backup beside it kept too, under a name of its own, so the night's
// move does not replace it.
void settle_whole(PutBackArea& a, Found found, PutBack& result) {
  const Uploads uploads = uploads_set_aside(a.ch, a.names, a.slot);
  std::string line = a.names.listing + " is whole.";
  if (found == Found::Sorted) {
    for (auto k = uploads.taken.rbegin(); k != uploads.taken.rend(); ++k) a.ch.remove(*k);
    line += left_alone(uploads.left);
  } else {
    std::vector<std::string> kept = uploads.taken;
    kept.insert(kept.end(), uploads.left.begin(), uploads.left.end());
    for (const std::string& upload : kept) line += " " + upload + " is kept as it is.";
    result.acted |= !kept.empty();
  }
  if (found == Found::CannotTell && a.ch.exists(a.names.backup)) {
    const std::string aside = a.ch.free_hidden_name(a.names.backup, "kept", 1);
    a.ch.rename(a.names.backup, aside);
    line = a.names.listing + " cannot be told from an upload: both are kept, " +
           a.names.backup + " as " + aside + ".";
    result.acted = true;
  }
  a.ch.sync_directory_of(a.names.listing);
  result.line = line;
}

// Whatever the area was writing, and the run's temporaries. The hidden
// files go for good before the record lets go of the slot that names them:
// one a power cut brought back would be nobody's.
void remove_temporaries(Channels& ch, const AreaNames& names, const ProgressSlot& slot,
                        const std::string (&chunk_files)[2]) noexcept {
  for (const std::string& temporary : {names.repass, chunk_files[0], chunk_files[1]}) {
    try {
      if (ch.exists(temporary)) ch.remove(temporary);
    } catch (const DosError&) {
      // A leftover temporary is replaced at the next run.
    }
  }
  try {
    bool removed = false;
    for (const std::string& name : slot.writing) {
      if (!ch.exists(names.beside(name))) continue;
      ch.remove(names.beside(name));
      removed = true;
    }
    if (removed) ch.sync_directory_of(names.listing);
  } catch (const DosError&) {
    // The slot still names it: the next run removes it.
  }
}

}  // namespace

PutBack put_back_listing(Channels& ch, ProgressRecord& record, int slot_index,
                         const AreaNames& names, ProgressSlot& slot,
                         const std::string (&chunk_files)[2]) noexcept {
  InterruptsHeld held(ch);
  PutBack result;
  PutBackArea a{ch, record, slot_index, names, slot};
  try {
    for (int round = 1;; ++round) {
      if (round > kMaxRounds) {
        throw DosError(DosFailure::ListingKeepsChanging, "put back " + names.listing);
      }
      const FileInfo listing = ch.stat(names.listing);
      if (!listing.exists) {
        if (restore(a, result)) break;
        continue;
      }
      const Found found = what_listing_is(ch, names, slot, listing);
      if (found == Found::Newcomer) {
        set_aside_upload(ch, record, slot_index, names, slot);
        result.acted = true;
        continue;
      }
      settle_whole(a, found, result);
      break;
    }
    result.whole = true;
  } catch (const DosError& error) {
    for (int c : channel::kAreaChannels) ch.discard(c);
    result.whole = false;
    result.line = "Could not restore " + names.listing + " (" + error.describe() +
                  "): the listing is in " + names.backup + ".";
  }
  remove_temporaries(ch, names, slot, chunk_files);
  return result;
}

void remove_master_leftovers(Channels& ch, const ProgressSlot& slot) noexcept {
  InterruptsHeld held(ch);
  const std::string directory = slot.master.substr(0, slot.master.rfind('\\') + 1);
  try {
    for (const std::string& name : slot.writing) {
      if (ch.exists(directory + name)) ch.remove(directory + name);
    }
    ch.sync_directory_of(slot.master);
  } catch (const DosError&) {
    // Once the record goes, nothing names it: it stays, left alone.
  }
}

}  // namespace listomat

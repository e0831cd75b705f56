#include "resort/progress_record.h"

#include "board/channel_numbers.h"
#include "io/number_text.h"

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

// The whole record file as it lies, at most `limit` bytes.
std::string read_record_file(Channels& ch, std::size_t limit) {
  std::string bytes;
  char buf[4096];
  while (bytes.size() < limit) {
    const std::size_t n = ch.read_raw(channel::kProgress, buf, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

}  // namespace

void write_progress_record(RunState& state, const ProgressSlot& record) {
  Channels& ch = state.channels;
  const std::size_t slot = 0;  // one area is in progress at a time
  state.record_slots.resize(kRecordSlots, empty_progress_slot());
  state.record_slots[slot] = format_progress_slot(record);
  if (!ch.is_open(channel::kProgress)) {
    // The first record of the run: written whole and closed, which puts the
    // file and its name on disk; then kept open for rewrites in place.
    ch.open(channel::kProgress, state.progress_record(), ChannelMode::Write);
    state.record_written = true;  // from here the file is this run's
    for (const std::string& bytes : state.record_slots) ch.write(channel::kProgress, bytes);
    ch.close(channel::kProgress);
    ch.open(channel::kProgress, state.progress_record(), ChannelMode::Record, kRecordSlotSize);
  } else {
    ch.write_at(channel::kProgress, slot * kRecordSlotSize, state.record_slots[slot], true);
  }
  state.progress_recorded = true;
}

void clear_progress_record(RunState& state) {
  if (!state.progress_recorded) return;
  // Emptied without a flush: a record that outlives a power cut names a
  // finished area, whose sorted listing the next run knows as its own.
  state.record_slots[0] = empty_progress_slot();
  state.channels.write_at(channel::kProgress, 0, state.record_slots[0], false);
  state.progress_recorded = false;
}

void remove_progress_record(RunState& state) {
  if (state.channels.is_open(channel::kProgress)) state.channels.close(channel::kProgress);
  if (state.channels.exists(state.progress_record())) {
    state.channels.remove(state.progress_record());
  }
}

PutBack put_back_listing(RunState& state, const AreaNames& names,
                         ProgressSlot& record) noexcept {
  Channels& ch = state.channels;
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
            ch.open(channel::kListing, names.listing, ChannelMode::Write);
            ch.keep_attributes_of(channel::kListing, backup);
            ch.open(channel::kBackup, names.backup, ChannelMode::Read);
            copy_bytes(ch, channel::kBackup, channel::kListing);
            ch.close(channel::kBackup);
            ch.close(channel::kListing, Replace::No);
          }
        }
        result.line = "Restored " + names.listing + " from " + names.backup + ".";
      } else {
        // The old listing's bytes, then each upload's, under the listing's name.
        ch.open(channel::kListing, names.listing, ChannelMode::Write);
        ch.keep_attributes_of(channel::kListing, backup);
        ch.open(channel::kBackup, names.backup, ChannelMode::Read);
        Copied last = copy_bytes(ch, channel::kBackup, channel::kListing);
        ch.close(channel::kBackup);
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
        write_progress_record(state, record);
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
  for (const std::string& temporary : {names.repass, state.chunk_file(1), state.chunk_file(2)}) {
    try {
      if (ch.exists(temporary)) ch.remove(temporary);
    } catch (const DosError&) {
      // A leftover temporary is replaced, or refused by name, at the next run.
    }
  }
  return result;
}

void recover_interrupted_areas(RunState& state) {
  Channels& ch = state.channels;
  const std::string path = state.progress_record();
  if (!ch.exists(path)) return;
  ch.open(channel::kProgress, path, ChannelMode::Read);
  const std::string bytes = read_record_file(ch, kRecordSlots * kRecordSlotSize);
  ch.close(channel::kProgress);
  state.record_slots.assign(kRecordSlots, empty_progress_slot());
  for (std::size_t slot = 0; slot * kRecordSlotSize < bytes.size() && slot < kRecordSlots; ++slot) {
    state.record_slots[slot] = bytes.substr(slot * kRecordSlotSize, kRecordSlotSize);
  }
  // A record of the earlier form is a single slot of 128 bytes.
  for (std::size_t slot = 0; slot < kRecordSlots; ++slot) {
    auto record = parse_progress_slot(state.record_slots[slot]);
    if (!record) continue;
    const AreaNames names(record->directory);
    const PutBack put_back = put_back_listing(state, names, *record);
    state.console.print("Recovering File Area " + number_digits(static_cast<double>(record->area)) +
                        " from an interrupted run: " + put_back.line);
    // Without its listing the area cannot be sorted: the run ends here, and
    // the record stays for the next one.
    if (!put_back.whole) {
      throw DosError(DosFailure::FileNotFound,
                     "restore " + names.listing + " from " + names.backup);
    }
  }
  if (ch.is_open(channel::kProgress)) ch.close(channel::kProgress);
  state.progress_recorded = false;
  state.record_slots.clear();
  ch.remove(path);
}

}  // namespace listomat

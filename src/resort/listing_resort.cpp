#include "resort/listing_resort.h"

#include <algorithm>
#include <vector>

#include "board/channel_numbers.h"
#include "console/deferred_lines.h"
#include "io/number_text.h"
#include "io/tuning.h"
#include "resort/area_work.h"
#include "resort/chunk_merge.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
#include "resort/put_back.h"
#include "resort/swap_in.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

// Uploads arriving for ever would keep the area from finishing; after this
// many sorts the run gives up, and the area is put back with every line.
constexpr int kMaxSorts = 20;

std::string area_text(const Area& area) { return number_text(static_cast<double>(area.number)); }

// Loads the listing open on channel 4, and the uploads set aside, into the
// new listing's bytes: sorted whole, or in two chunks merged.
LoadedLines sort_listing(AreaWork& work, const std::vector<std::string>& uploads) {
  work.new_listing.clear();
  EntryTable table(entry_store_for(work.settings.budget, work.names.directory));
  const LoadedLines loaded = load_listing(work, table, uploads);
  if (table.spills == 0) {
    sort_and_write_back(work, table);
  } else {
    merge_chunks(work);
  }
  return loaded;
}

// What came of trying to give the new listing its name.
enum class Naming { Named, Arrived, Grown };

// Just before the new listing takes its name (its bytes already on disk):
// the board may have appended to the old listing through a descriptor it
// held, or made a new listing under the name for an upload. Either way the
// area is sorted again with those lines; the new listing never replaces
// what it does not hold, and a listing made anew under the name fails the
// rename, which never replaces it.
Naming try_to_name(AreaWork& work, const std::string& temporary, std::uint64_t read) {
  Channels& ch = work.channels;
  if (ch.stat(work.names.backup).size > read) return Naming::Grown;
  try {
    ch.rename(temporary, work.names.listing, Replace::No);
    return Naming::Named;
  } catch (const DosError& error) {
    if (error.failure() != DosFailure::FileAlreadyExists || error.effect_may_have_happened()) {
      throw;
    }
    return Naming::Arrived;
  }
}

void add_name(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Where the move replaces last night's backup, it is kept open, read only,
// so that the move drops its name alone; nothing where the file system may
// not replace an open file as any other.
void keep_last_backup(Channels& ch, const AreaNames& names, PreparedListing& p) {
  if (!tuning().backup_kept) return;
  try {
    const std::string backup = ch.normalise(names.backup);
    FileSystem& fs = ch.file_system();
    if (fs.exists(backup) && fs.replaces_open_files(backup)) {
      p.last_backup = fs.open(backup, OpenMode::Read);
    }
  } catch (const DosError&) {
    // The move meets whatever is wrong with it.
  }
}

std::vector<std::string> upload_names(const ProgressSlot& slot) {
  std::vector<std::string> names;
  for (const ProgressSlot::Upload& upload : slot.uploads) names.push_back(upload.name);
  return names;
}

}  // namespace

// How far an area's sorting has come.
struct SortRound {
  int sorts = 0;
  long first_backup_lines = -1;
  LoadedLines loaded;
  std::string written;  // the bytes of the listing that took the name
};

ListingResort::ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                             ResortSettings settings)
    : channels_(channels), console_(console), record_(record), settings_(std::move(settings)) {}

std::unique_ptr<PreparedListing> ListingResort::prepare(const Area& area) noexcept {
  {
    std::vector<std::unique_ptr<File>> released;
    {
      const MutexLock lock(released_mutex_);
      released.swap(released_);
    }
  }  // their bytes are given back here, off the run's thread
  auto p = std::make_unique<PreparedListing>();
  try {
    p->console = std::make_unique<Console>(std::make_unique<DeferredLines>());
    Channels ch(channels_.file_system(), channels_.cwd());
    AreaWork work(ch, *p->console, settings_, record_, area, chunk_files_);
    try {
      p->listing = look_before_moving(work);
      if (!settings_.keep_old_backups) keep_last_backup(ch, work.names, *p);
      // A new listing is about as long as the one it is made from: its bytes
      // take their space in one piece, not by doubling as they grow.
      work.new_listing.reserve(static_cast<std::size_t>(p->listing.size + p->listing.size / 16));
      // Read where it lies: nothing anyone can see changes.
      ch.open(channel::kBackup, work.names.listing, ChannelMode::Read);
      p->backup_lines = sort_listing(work, {}).backup_lines;
      p->read = ch.content(channel::kBackup);
      ch.close(channel::kBackup);
      p->bytes = std::move(work.new_listing);
      // The slot names the hidden file before it is made, and what both
      // files hold: a run cut off from here on knows them again.
      p->temporary = ch.free_hidden_name(work.names.listing, "lmtmp");
      p->entry = progress_slot_for(work, p->read);
      p->entry.sorted = content_of(p->bytes);
      p->entry.writing = {last_component(p->temporary)};
      p->slot = record_.take_slot();
      record_.write(p->slot, p->entry);
      begin_new_listing(work, p->temporary);
      finish_new_listing(ch, p->bytes, p->listing);
      p->ready = true;
    } catch (...) {
      // The area's turn sorts it step by step and meets whatever this met,
      // as a run without preparing would. The chunk files it held go, an
      // interrupt waiting or not.
      ch.shut_down();
      ch.hold_interrupts(true);
      if (work.chunk_files.owns_lock()) {
        for (const std::string& chunk : settings_.chunk_files) {
          try {
            if (ch.exists(chunk)) ch.remove(chunk);
          } catch (...) {
            // The next area that spills, or the next run, replaces it.
          }
        }
        work.chunk_files.unlock();
      }
      throw;
    }
  } catch (...) {
    drop(*p);
  }
  return p;
}

void ListingResort::drop(PreparedListing& p) noexcept {
  p.ready = false;
  if (!p.temporary.empty()) {
    // Gone for good before the slot that names it is let go.
    try {
      FileSystem& fs = channels_.file_system();
      if (fs.exists(p.temporary)) {
        fs.remove(p.temporary);
        fs.sync_directory(directory_of(p.temporary));
      }
    } catch (...) {
      // The slot names it: the next run removes it.
      return;
    }
    p.temporary.clear();
  }
  if (p.slot >= 0) {
    try {
      record_.clear(p.slot);
    } catch (...) {
      // A slot left names an area whose listing never moved: whole.
    }
    p.slot = -1;
  }
}

ListingResort::Turn ListingResort::take_turn(const Area& area, PreparedListing* prepared) {
  AreaWork work(channels_, console_, settings_, record_, area, chunk_files_);
  if (prepared != nullptr && prepared->ready) return turn_as_prepared(work, *prepared);
  if (prepared != nullptr) drop(*prepared);
  swap_in(work, in_progress_);
  SortRound round;
  return sort_in_turn(work, round);
}

// The turn of a prepared area: the listing moves aside, and the new listing
// takes its name, once the file moved is known to hold what was sorted.
ListingResort::Turn ListingResort::turn_as_prepared(AreaWork& work, PreparedListing& p) {
  Channels& ch = work.channels;
  in_progress_ = AreaInProgress{work.names, p.entry, p.slot, false, p.listing, p.temporary};
  p.slot = -1;  // the area in progress holds it now
  move_aside(work, *in_progress_);
  if (p.last_backup) {
    const MutexLock lock(released_mutex_);
    released_.push_back(std::move(p.last_backup));
  }
  SortRound round;
  if (!(ch.content_of_file(work.names.backup) == p.read)) {
    // Changed since it was read, an edit in place as much as a new file:
    // sorted again from the file moved, as a run of one area after another
    // sorts it.
    ch.remove(p.temporary);
    p.temporary.clear();
    ch.open(channel::kBackup, work.names.backup, ChannelMode::Read);
    return sort_in_turn(work, round);
  }
  static_cast<const DeferredLines&>(p.console->display()).show_on(console_);
  round.sorts = 1;
  round.first_backup_lines = p.backup_lines;
  round.loaded.backup_lines = p.backup_lines;
  const Naming naming = try_to_name(work, p.temporary, p.read.size);
  if (naming == Naming::Named) {
    p.temporary.clear();
    finish(work, round);
    return Turn{std::move(p.bytes), true};
  }
  ch.remove(p.temporary);
  p.temporary.clear();
  sort_again(work, round, naming == Naming::Arrived);
  return sort_in_turn(work, round);
}

// With the listing moved aside and open on channel 4: sorted until the new
// listing takes its name, and the area finished.
ListingResort::Turn ListingResort::sort_in_turn(AreaWork& work, SortRound& round) {
  sort_until_named(work, round);
  finish(work, round);
  return Turn{std::move(round.written), false};
}

// With the listing moved aside and channel 4 open on it: sorts and names
// the new listing, as often as uploads call for.
void ListingResort::sort_until_named(AreaWork& work, SortRound& round) {
  Channels& ch = work.channels;
  AreaInProgress& area = *in_progress_;
  for (;;) {
    ++round.sorts;
    if (!ch.is_open(channel::kListing)) {
      // The record names the hidden file before it is made.
      // The slot keeps naming the files the area wrote before, whose
      // removal may not have reached the disk.
      area.temporary = ch.free_hidden_name(work.names.listing, "lmtmp");
      add_name(area.slot.writing, last_component(area.temporary));
      record_.write(area.slot_index, area.slot);
      begin_new_listing(work, area.temporary);
    }
    round.loaded = sort_listing(work, upload_names(area.slot));
    if (round.first_backup_lines < 0) round.first_backup_lines = round.loaded.backup_lines;
    const Content read = ch.content(channel::kBackup);
    ch.close(channel::kBackup);
    // The record knows the files as they are now, before the new one may
    // take the name.
    area.slot.listing = read;
    area.slot.sorted = content_of(work.new_listing);
    for (std::size_t k = 0; k < area.slot.uploads.size(); ++k) {
      area.slot.uploads[k].content = round.loaded.uploads.at(k);
    }
    record_.write(area.slot_index, area.slot);
    finish_new_listing(ch, work.new_listing, area.listing);
    const Naming naming = try_to_name(work, area.temporary, read.size);
    if (naming == Naming::Named) {
      round.written = std::move(work.new_listing);
      return;
    }
    ch.remove(area.temporary);
    sort_again(work, round, naming == Naming::Arrived);
  }
}

// Makes ready for one more sort: an upload that made a listing of its own is
// set aside with the others, and the backup opened again.
void ListingResort::sort_again(AreaWork& work, SortRound& round, bool arrived) {
  Channels& ch = work.channels;
  AreaInProgress& area = *in_progress_;
  if (round.sorts >= kMaxSorts) {
    throw DosError(DosFailure::ListingKeepsChanging, "sort " + ch.normalise(work.names.listing));
  }
  if (arrived) set_aside_upload(ch, record_, area.slot_index, work.names, area.slot);
  work.console.warn("File Area:" + area_text(work.area) + " new lines arrived; sorting again.");
  ch.open(channel::kBackup, work.names.backup, ChannelMode::Read);
}

void ListingResort::finish(AreaWork& work, const SortRound& round) {
  // The uploads' lines are in the new listing: their files go, then the
  // record, so no run takes them in twice.
  const AreaInProgress& area = *in_progress_;
  for (auto k = area.slot.uploads.rbegin(); k != area.slot.uploads.rend(); ++k) {
    work.channels.remove(work.names.beside(k->name));
  }
  if (!area.slot.uploads.empty()) work.channels.sync_directory_of(work.names.listing);
  const int slot = area.slot_index;
  in_progress_.reset();
  record_.clear(slot);
  const std::string number = area_text(work.area);
  console_.print("File Area:" + number + " SORTING DONE!");
  const long taken = round.loaded.backup_lines - round.first_backup_lines + round.loaded.upload_lines;
  if (taken > 0) {
    console_.warn("File Area:" + number + " took in " + std::to_string(taken) +
                   (taken == 1 ? " line" : " lines") + " uploaded during the run.");
  }
}

std::optional<FileId> ListingResort::listing_directory(const Area& area) noexcept {
  try {
    const std::string listing = channels_.normalise(AreaNames(area.directory).listing);
    const FileInfo directory = channels_.stat_directory(directory_of(listing));
    if (directory.exists) return directory.id;
  } catch (...) {
    // Its turn meets what is wrong with it.
  }
  return std::nullopt;
}

void ListingResort::put_back_area_in_progress() noexcept {
  if (!in_progress_) return;
  AreaInProgress area = std::move(*in_progress_);
  in_progress_.reset();
  for (int c : channel::kAreaChannels) channels_.discard(c);
  const PutBack put_back = put_back_listing(channels_, record_, area.slot_index, area.names,
                                            area.slot, settings_.chunk_files);
  if (put_back.whole) record_.forget(area.slot_index);
  // A listing that never moved needs no word.
  if (area.moved || put_back.acted || !put_back.whole) {
    try {
      console_.warn(put_back.line);
    } catch (...) {
    }
  }
}

void ListingResort::recover_interrupted_areas() {
  const auto left = record_.read_left_over();
  if (!left) return;
  for (auto [index, slot] : *left) {
    if (slot.names_master()) {
      remove_master_leftovers(channels_, slot);
      record_.forget(index);
      continue;
    }
    const AreaNames names(slot.directory);
    const PutBack put_back =
        put_back_listing(channels_, record_, index, names, slot, settings_.chunk_files);
    console_.warn("Recovering File Area " + number_digits(static_cast<double>(slot.area)) +
                   " from an interrupted run: " + put_back.line);
    // Without its listing the area cannot be sorted: the run ends here, and
    // the record stays for the next one.
    if (!put_back.whole) {
      throw DosError(DosFailure::FileNotFound,
                     "restore " + names.listing + " from " + names.backup);
    }
    record_.forget(index);
  }
  record_.remove();
}

}  // namespace listomat

#include "resort/listing_resort.h"

#include <chrono>
#include <future>

#include "board/channel_numbers.h"
#include "console/held_lines.h"
#include "io/number_text.h"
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

}  // namespace

// An area prepared ahead of its turn.
struct PreparedArea {
  Area area;
  std::future<void> done;
  bool ready = false;          // prepared whole; else its turn sorts it step by step
  FileInfo listing;            // the listing as it was read
  std::uint64_t bytes_read = 0;
  long backup_lines = 0;       // body lines read from it
  std::string new_listing;     // the hidden file the sorted listing went to, flushed
  int slot = -1;               // its slot of the record, -1 when none
  ProgressSlot entry;          // what the slot says
  std::optional<std::string> master_text;  // the master list's text of the new listing
  bool made_again = false;                 // master_text was made anew in the turn
  // Last night's backup, kept open so that the move that replaces it leaves
  // giving back its room to a preparing thread.
  std::unique_ptr<FileSystem::Kept> old_backup;
  std::unique_ptr<Console> console;  // made by the preparing, on its own thread
  const HeldLines& lines() const { return static_cast<const HeldLines&>(console->display()); }
};

// How far an area's sorting has come.
struct SortRound {
  int sorts = 0;
  int uploads = 0;  // listings that appeared under the name, set aside
  long first_backup_lines = -1;
  LoadedLines loaded;
  std::string written;  // a copy of the bytes of the listing that took the name
};

std::string TextRooms::take() {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (kept_.empty()) return {};
  std::string text = std::move(kept_.back());
  kept_.pop_back();
  text.clear();
  return text;
}

void TextRooms::give(std::string text) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (kept_.size() < kMost) kept_.push_back(std::move(text));
}

ListingResort::ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                             ResortSettings settings)
    : channels_(channels), console_(console), record_(record), settings_(std::move(settings)),
      workers_(settings_.preparing_threads) {}

ListingResort::~ListingResort() = default;

void ListingResort::prepare_ahead(const Area& area) {
  auto prepared = std::make_unique<PreparedArea>();
  prepared->area = area;
  PreparedArea* p = prepared.get();
  prepared_[area.number] = std::move(prepared);
  p->done = workers_.run([this, p] { prepare(*p); });
}

const std::string* ListingResort::text_made_ahead(long number) const {
  const auto found = prepared_.find(number);
  if (found == prepared_.end()) return nullptr;
  const PreparedArea& p = *found->second;
  if (p.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
  if (!p.ready || !p.master_text) return nullptr;
  return &*p.master_text;
}

// On a thread of its own: everything of the area that nobody sees. The
// listing is read where it lies; the new listing goes under the hidden name
// a sorted listing is written under, flushed, with the listing's owner and
// permissions, and is not given its name.
void ListingResort::prepare(PreparedArea& p) {
  {
    std::vector<std::unique_ptr<FileSystem::Kept>> released;
    {
      const std::lock_guard<std::mutex> guard(released_mutex_);
      released.swap(released_);
    }
  }  // their room is given back here, off the run's thread
  p.console = std::make_unique<Console>(std::make_unique<HeldLines>());
  Channels ch(channels_.file_system(), channels_.cwd());
  AreaWork work(ch, *p.console, settings_, record_, p.area, chunk_files_);
  const AreaNames& names = work.names;
  try {
    FileInfo backup;
    p.listing = look_before_moving(work, &backup);
    if (backup.exists && !settings_.keep_old_backups) {
      p.old_backup = ch.file_system().keep_file(ch.normalise(names.backup));
    }
    p.entry = progress_slot_for(work, p.listing);
    p.new_listing = hidden_name(ch.normalise(names.listing), "lmtmp");
    ch.open(channel::kBackup, names.listing, ChannelMode::Read);
    ch.open(channel::kListing, p.new_listing, ChannelMode::Scratch);
    // A new listing is about as long as the one it is made from.
    if (settings_.master_text) {
      ch.keep_copy(channel::kListing, static_cast<std::size_t>(p.listing.size + p.listing.size / 16));
    }
    ch.keep_attributes_of(channel::kListing, p.listing);
    p.entry.sorted = ch.file_id(channel::kListing);
    p.slot = record_.take_slot();
    record_.write(p.slot, p.entry);

    EntryTable table(entry_store_for(settings_.budget, names.directory));
    p.backup_lines = load_listing(work, table, 0).backup_lines;
    if (table.spills == 0) {
      sort_and_write_back(work, table);
    } else {
      merge_chunks(work);
    }
    ch.flush_to_disk(channel::kListing);
    std::string written = ch.take_copy(channel::kListing);
    ch.close(channel::kListing);
    p.bytes_read = ch.bytes_read(channel::kBackup);
    ch.close(channel::kBackup);
    p.master_text = master_text_of(ch, names, std::move(written));
    p.ready = true;
  } catch (...) {
    // Whatever stopped it, the area's turn sorts it again step by step and
    // meets it there, as a run without preparing would. What it made goes:
    // its new listing and slot, and the chunk files it held.
    ch.shut_down();
    if (work.chunk_files.owns_lock()) {
      const std::string* temporaries[] = {&settings_.chunk_files[0], &settings_.chunk_files[1]};
      for (const std::string* temporary : temporaries) {
        try {
          FileSystem& fs = channels_.file_system();
          const std::string path = ch.normalise(*temporary);
          if (fs.exists(path)) fs.remove(path);
        } catch (...) {
          // The next area that spills, or the next run, replaces it.
        }
      }
      work.chunk_files.unlock();
    }
    drop(p);
  }
}

void ListingResort::drop(PreparedArea& p) noexcept {
  p.ready = false;
  if (!p.new_listing.empty()) {
    try {
      FileSystem& fs = channels_.file_system();
      if (fs.exists(p.new_listing)) fs.remove(p.new_listing);
    } catch (...) {
      // A leftover is replaced when the area's listing is next written.
    }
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

std::optional<std::string> ListingResort::resort(const Area& area) {
  returned_made_ahead_ = false;
  const auto found = prepared_.find(area.number);
  if (found != prepared_.end()) {
    std::unique_ptr<PreparedArea> prepared = std::move(found->second);
    prepared_.erase(found);
    prepared->done.wait();
    try {
      if (prepared->ready && take_turn(*prepared)) {
        returned_made_ahead_ = !prepared->made_again;
        return std::move(prepared->master_text);
      }
    } catch (...) {
      drop(*prepared);  // its new listing, unnamed, goes; the put-back does the rest
      throw;
    }
    drop(*prepared);
  }
  AreaWork work(channels_, console_, settings_, record_, area, chunk_files_);
  swap_in(work, in_progress_);
  SortRound round;
  sort_until_named(work, round);
  finish(work, round);
  return master_text_of(work.channels, work.names, std::move(round.written));
}

// The master list's text of the listing that took the name, from the copy
// kept of its bytes: what reading it back would give, with no reading.
std::optional<std::string> ListingResort::master_text_of(Channels& ch, const AreaNames& names,
                                                         std::string bytes) {
  if (!settings_.master_text) return std::nullopt;
  ch.open_copy(channel::kListing, names.listing, std::move(bytes));
  std::string text = settings_.master_text(ch, channel::kListing, rooms_.take());
  ch.close(channel::kListing);
  return text;
}

// The turn of a prepared area. False, having changed nothing, when the
// listing is no longer the file that was read.
bool ListingResort::take_turn(PreparedArea& p) {
  Channels& ch = channels_;
  AreaWork work(ch, console_, settings_, record_, p.area, chunk_files_);
  const AreaNames& names = work.names;

  // The move's own look at the listing and the backup: a listing that is no
  // longer the file that was read leaves the area as it is, for the steps.
  struct NotTheFileRead {};
  const auto same_listing = [&](const FileInfo& listing, const FileInfo& backup) {
    if (!listing.exists) return;  // the move says "File not found"
    if (!listing.regular || (backup.exists && !backup.regular)) {
      throw DosError(DosFailure::AccessError);
    }
    if (!(listing.id == p.listing.id && listing.size == p.listing.size)) throw NotTheFileRead{};
  };
  in_progress_ = AreaInProgress{names, p.entry, p.slot, false};
  p.slot = -1;  // the area in progress holds it now
  try {
    move_aside(work, *in_progress_, same_listing);
  } catch (const NotTheFileRead&) {
    p.slot = in_progress_->slot_index;
    in_progress_.reset();
    return false;
  }
  // The old backup's room is given back by the next preparing.
  if (p.old_backup) {
    const std::lock_guard<std::mutex> guard(released_mutex_);
    released_.push_back(std::move(p.old_backup));
  }
  p.lines().show_on(console_);
  SortRound round;
  round.sorts = 1;
  round.first_backup_lines = p.backup_lines;
  round.loaded.backup_lines = p.backup_lines;

  // Just before the new listing takes its name: what came since the
  // listing was read sends the area through another sort (see below).
  // A listing made anew under the name fails the rename, which never
  // replaces it.
  const bool grown = ch.stat(names.backup).size > p.bytes_read;
  bool arrived = false;
  if (!grown) {
    try {
      ch.rename(p.new_listing, names.listing, Replace::No);
      p.new_listing.clear();
      finish(work, round);
      return true;
    } catch (const DosError& error) {
      if (error.failure() != DosFailure::FileAlreadyExists || error.effect_may_have_happened()) {
        throw;
      }
      arrived = true;
    }
  }
  ch.remove(p.new_listing);
  p.new_listing.clear();
  sort_again(work, round, arrived);
  sort_until_named(work, round);
  finish(work, round);
  // Made from a listing that did not take the name: made again.
  p.master_text = master_text_of(ch, names, std::move(round.written));
  p.made_again = true;
  return true;
}

// With the listing moved aside and channels 3 and 4 open: sorts and names
// the new listing, as often as uploads call for.
void ListingResort::sort_until_named(AreaWork& work, SortRound& round) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  for (;;) {
    ++round.sorts;
    EntryTable table(entry_store_for(settings_.budget, names.directory));
    round.loaded = load_listing(work, table, round.uploads);
    if (round.first_backup_lines < 0) round.first_backup_lines = round.loaded.backup_lines;
    if (table.spills == 0) {
      sort_and_write_back(work, table);
    } else {
      merge_chunks(work);
    }

    // Just before the new listing takes its name (its bytes already on
    // disk): the board may have appended to the old listing through a
    // descriptor it held, or made a new listing under the name for an
    // upload. Either way the area is sorted again with those lines; the new
    // listing never replaces what it does not hold.
    ch.flush_to_disk(channel::kListing);
    const bool grown = ch.stat(names.backup).size > ch.bytes_read(channel::kBackup);
    bool arrived = false;
    if (!grown) {
      ch.close(channel::kBackup);
      round.written = ch.take_copy(channel::kListing);
      try {
        ch.close(channel::kListing, Replace::No);
        return;
      } catch (const DosError& error) {
        if (error.failure() != DosFailure::FileAlreadyExists || error.effect_may_have_happened()) {
          throw;
        }
        arrived = true;
      }
    }
    sort_again(work, round, arrived);
  }
}

// Makes ready for one more sort: an upload that made a listing of its own is
// set aside with the others, and a new listing and the backup are opened.
void ListingResort::sort_again(AreaWork& work, SortRound& round, bool arrived) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  if (round.sorts >= kMaxSorts) {
    throw DosError(DosFailure::ListingKeepsChanging, "sort " + ch.normalise(names.listing));
  }
  if (arrived) ch.rename(names.listing, names.upload(++round.uploads));
  ch.discard(channel::kListing);
  ch.discard(channel::kBackup);
  work.console.warn("File Area:" + area_text(work.area) + " new lines arrived; sorting again.");
  begin_new_listing(work, *in_progress_);
  ch.open(channel::kBackup, names.backup, ChannelMode::Read);
}

void ListingResort::finish(AreaWork& work, const SortRound& round) {
  // The uploads' lines are in the new listing: their files go, then the
  // record, so no run takes them in twice.
  for (int k = round.uploads; k >= 1; --k) work.channels.remove(work.names.upload(k));
  const int slot = in_progress_->slot_index;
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

void ListingResort::put_back_area_in_progress() noexcept {
  for (auto& [number, prepared] : prepared_) {
    prepared->done.wait();
    drop(*prepared);
  }
  prepared_.clear();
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
  }
  record_.remove();
}

}  // namespace listomat

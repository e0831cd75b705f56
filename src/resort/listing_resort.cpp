#include "resort/listing_resort.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "console/deferred_lines.h"
#include "io/number_text.h"
#include "io/tuning.h"
#include "resort/area_work.h"
#include "resort/chunk_merge.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
#include "resort/listing_look.h"
#include "resort/naming.h"
#include "resort/write_back.h"

namespace listomat {

namespace {

std::string area_text(const Area& area) { return number_text(static_cast<double>(area.number)); }

// Sorts the listing open for reading on channel 4 into the new listing's
// bytes: whole, or in two chunks merged.
void sort_listing(AreaWork& work) {
  work.new_listing.clear();
  work.entries = 0;
  EntryTable table(entry_store_for(work.settings.budget, work.names.directory));
  load_listing(work, table);
  if (table.spills == 0) {
    sort_and_write_back(work, table);
  } else {
    merge_chunks(work);
  }
}

// Where the naming replaces last night's backup, it is kept open, read only,
// so that the naming drops its name alone; nothing where the file system may
// not replace an open file as any other.
void keep_last_backup(Channels& ch, const AreaNames& names, AreaListing& a) {
  if (!tuning().backup_kept) return;
  try {
    const std::string backup = ch.normalise(names.backup);
    FileSystem& fs = ch.file_system();
    if (fs.exists(backup) && fs.replaces_open_files(backup)) {
      a.last_backup = fs.open(backup, OpenMode::Read);
    }
  } catch (const DosError&) {
    // The naming meets whatever is wrong with it.
  }
}

PutBackSettings put_back_settings(const ResortSettings& s) {
  PutBackSettings p;
  p.header_lines = s.header_lines;
  p.keep_old_backups = s.keep_old_backups;
  p.chunk_files[0] = s.chunk_files[0];
  p.chunk_files[1] = s.chunk_files[1];
  return p;
}

}  // namespace

ListingResort::ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                             ResortSettings settings)
    : channels_(channels), console_(console), record_(record), settings_(std::move(settings)),
      put_back_(put_back_settings(settings_)) {}

void ListingResort::release_backups() noexcept {
  std::vector<std::unique_ptr<File>> released;
  {
    const MutexLock lock(released_mutex_);
    released.swap(released_);
  }
}  // their bytes are given back here, off the run's thread

// Reads the listing where it lies and sorts it; the slot names what it held,
// the new listing and its hidden names, and the new listing is written
// beside the listing (write_sorted()). Nothing anyone can see changes.
void ListingResort::sort_where_it_lies(AreaWork& work, AreaListing& a, bool ahead) {
  Channels& ch = work.channels;
  const AreaNames& names = work.names;
  const ListingLook look = look_before_sorting(work);
  if (settings_.keep_old_backups && look.backup.exists) throw Stop(StopKind::BackupExists);
  a.listing = look.listing;
  remove_unnamed_staged(ch, names);
  work.console.print("Renaming " + names.listing + " to " + names.backup + ".");
  // A new listing is about as long as the one it is made from: its bytes
  // take their space in one piece, not by doubling as they grow.
  work.new_listing.reserve(static_cast<std::size_t>(a.listing.size + a.listing.size / 16));
  ch.open(channel::kBackup, names.listing, ChannelMode::Read);
  sort_listing(work);
  a.read = ch.content(channel::kBackup);
  // Counted as it was sorted, off the run's thread when sorted ahead.
  a.line_feeds_alone = ch.line_feeds_kept(channel::kBackup);
  a.entries = work.entries;
  ch.close(channel::kBackup);
  a.sorted = std::move(work.new_listing);
  a.sorted_let_go = false;
  a.slot = ProgressSlot{};
  a.slot.area = a.area.number;
  a.slot.directory = a.area.directory;
  a.slot.listing = a.read;
  a.slot.sorted = content_of(a.sorted);
  a.slot_index = record_.take_slot();
  write_sorted(ch, names, a, ch.free_hidden_name(names.listing, "lmtmp"), ahead);
  a.ready = true;
}

// Writes the new listing under `hidden`, flushed, its slot on disk first.
// Sorted ahead, it is written and flushed while the slot goes to disk with
// those written meanwhile, under a name it only ever has then: one a power
// cut leaves with no slot to name it was never named, and goes at the
// area's next turn. It takes its hidden name once the slot is on disk.
void ListingResort::write_sorted(Channels& ch, const AreaNames& names, AreaListing& a,
                                 const std::string& hidden, bool ahead) {
  if (!ahead || !tuning().group_flush) {
    a.hidden = hidden;
    a.slot.writing = {last_component(hidden)};
    record_.write(a.slot_index, a.slot);
    write_hidden(ch, names, a.hidden, a.sorted, a.listing);
    return;
  }
  a.hidden = staged_name(ch, names);
  a.slot.writing = {last_component(a.hidden), last_component(hidden)};
  const std::uint64_t written = record_.write_in_group(a.slot_index, a.slot);
  write_hidden(ch, names, a.hidden, a.sorted, a.listing);
  record_.make_durable(written);
  ch.rename(a.hidden, hidden, Replace::No, Channels::Flush::Later);
  a.hidden = hidden;
}

void ListingResort::prepare(AreaListing& a) noexcept {
  release_backups();
  try {
    a.lines = deferred_console();
    Channels ch(channels_.file_system(), channels_.cwd());
    AreaWork work(ch, *a.lines, settings_, a.area, chunk_files_);
    try {
      sort_where_it_lies(work, a, true);
      if (!settings_.keep_old_backups) keep_last_backup(ch, work.names, a);
    } catch (...) {
      // The area's turn sorts it itself and meets whatever this met, as a
      // run without preparing would. The chunk files it held go, an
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
    drop(a);
  }
}

void ListingResort::drop(AreaListing& a) noexcept {
  a.ready = false;
  a.last_backup.reset();
  if (!a.hidden.empty()) {
    // Gone for good before the slot that names it is let go, and with it
    // whatever else the slot names: a new listing sorted ahead has two names.
    try {
      FileSystem& fs = channels_.file_system();
      const std::string beside = a.hidden.substr(0, a.hidden.rfind('\\') + 1);
      std::vector<std::string> paths{a.hidden};
      for (const std::string& name : a.slot.writing) paths.push_back(beside + name);
      bool removed = false;
      for (const std::string& path : paths) {
        if (!fs.exists(path)) continue;
        fs.remove(path);
        removed = true;
      }
      if (removed) fs.sync_directory(directory_of(a.hidden));
    } catch (...) {
      // The slot names it: the next run removes it.
      return;
    }
    a.hidden.clear();
  }
  if (a.slot_index >= 0) {
    try {
      record_.clear(a.slot_index);
    } catch (...) {
      // A slot left names an area whose listing never took a sorted one.
    }
    a.slot_index = -1;
  }
}

ListingResort::Turn ListingResort::take_turn(AreaListing& a, Console& lines, Console& done) {
  AreaWork work(channels_, lines, settings_, a.area, chunk_files_);
  const bool prepared = a.ready;
  if (!prepared) {
    drop(a);
    sort_where_it_lies(work, a, false);
  }
  // A listing the board changed meanwhile is sorted again as it stands,
  // with what was taken in before.
  const auto sort_again = [&](std::string base) {
    channels_.open_copy(channel::kBackup, work.names.listing, std::move(base));
    sort_listing(work);
    channels_.close(channel::kBackup);
    return std::move(work.new_listing);
  };
  NamingJob job{channels_,  lines,  record_,  work.names, a.area.number,
                a.slot_index, a.slot, a.listing, settings_.keep_old_backups,
                settings_.header_lines, sort_again};
  job.flush_later = true;
  // What the naming will touch is looked at again for a listing sorted
  // ahead, by the naming's own look, as the steps look at it: a backup that
  // is no longer a plain file, or one the policy NO keeps, stops the turn
  // before anything is named, and before the lines of its sorting, as it
  // would have stopped the steps before they sorted.
  if (prepared) {
    job.first_look = [&a, &lines, look = look_at_naming(work)](const FileInfo& hidden,
                                                               const FileInfo& listing) {
      look(hidden, listing);
      show_deferred(*a.lines, lines);
    };
  }
  std::optional<std::string> bytes;
  if (!a.sorted_let_go) bytes = std::move(a.sorted);
  Named named = name_new_listing(job, a.hidden, std::move(bytes), a.read);
  a.hidden.clear();
  if (a.last_backup) {
    const MutexLock lock(released_mutex_);
    released_.push_back(std::move(a.last_backup));
  }
  const std::string number = area_text(a.area);
  done.print("File Area:" + number + " SORTING DONE!");
  const long taken = named.lines_taken_in;
  if (taken > 0) {
    done.warn("File Area:" + number + " took in " + std::to_string(taken) +
               (taken == 1 ? " line" : " lines") + " uploaded during the run.");
  }
  Turn turn{std::move(named.listing), prepared && named.rounds == 1, taken, a.entries,
            a.line_feeds_alone, std::move(named.flush)};
  if (named.rounds > 1) {
    turn.entries = entries_in(turn.listing, settings_.header_lines);
    turn.line_feeds_alone = line_feeds_alone(turn.listing);
  }
  return turn;
}

void ListingResort::landed(AreaListing& a) {
  record_.clear(a.slot_index);
  a.slot_index = -1;
}

PutBack ListingResort::put_back(AreaListing& a) noexcept {
  a.last_backup.reset();
  if (a.slot_index < 0) {
    // Nothing of it was made yet: the listing is as it was.
    for (int c : channel::kAreaChannels) channels_.discard(c);
    remove_area_temporaries(channels_, a.area.directory, put_back_);
    PutBack untouched;
    untouched.whole = true;
    try {
      untouched.line = channels_.normalise(a.names.listing) + " is whole.";
    } catch (...) {
    }
    return untouched;
  }
  PutBack result = put_back_area(channels_, console_, record_, a.slot_index, a.slot, put_back_);
  if (result.whole) {
    record_.forget(a.slot_index);
    a.slot_index = -1;
  }
  return result;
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

void ListingResort::recover_interrupted_areas() {
  auto left = record_.read_left_over();
  if (!left) return;
  // In area order, as a night's lines come.
  std::stable_sort(left->begin(), left->end(),
                   [](const auto& a, const auto& b) { return a.second.area < b.second.area; });
  for (auto& [index, slot] : *left) {
    if (slot.names_master()) {
      remove_master_leftovers(channels_, slot);
      record_.forget(index);
      continue;
    }
    const PutBack result = put_back_area(channels_, console_, record_, index, slot, put_back_);
    console_.warn("Recovering File Area " + number_digits(static_cast<double>(slot.area)) +
                  " from an interrupted run: " + result.line);
    // Without its listing whole the area cannot be sorted: the run ends
    // here, and the record stays for the next one.
    if (!result.whole) std::rethrow_exception(result.failure);
    record_.forget(index);
  }
  record_.remove();
}

}  // namespace listomat

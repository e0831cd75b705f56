#include "resort/listing_resort.h"

#include "board/channel_numbers.h"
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

}  // namespace

ListingResort::ListingResort(Channels& channels, Console& console, ProgressRecord& record,
                             ResortSettings settings)
    : channels_(channels), console_(console), record_(record), settings_(std::move(settings)) {}

void ListingResort::resort(const Area& area) {
  AreaWork work(channels_, console_, settings_, record_, area);
  Channels& ch = channels_;
  const AreaNames& names = work.names;
  const std::string area_text = number_text(static_cast<double>(area.number));
  swap_in(work, in_progress_);

  int uploads = 0;  // listings that appeared under the name, set aside
  long first_backup_lines = -1;
  LoadedLines loaded;
  for (int sort = 1;; ++sort) {
    EntryTable table(entry_store_for(settings_.budget, names.directory));
    loaded = load_listing(work, table, uploads);
    if (first_backup_lines < 0) first_backup_lines = loaded.backup_lines;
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
    bool grown = ch.stat(names.backup).size > ch.bytes_read(channel::kBackup);
    bool arrived = !grown && ch.exists(names.listing);
    if (!grown && !arrived) {
      ch.close(channel::kBackup);
      try {
        ch.close(channel::kListing, Replace::No);
        break;
      } catch (const DosError& error) {
        if (error.failure() != DosFailure::FileAlreadyExists || error.effect_may_have_happened()) {
          throw;
        }
        arrived = true;
      }
    }
    if (sort == kMaxSorts) {
      throw DosError(DosFailure::ListingKeepsChanging, "sort " + ch.normalise(names.listing));
    }
    if (arrived) ch.rename(names.listing, names.upload(++uploads));
    ch.discard(channel::kListing);
    ch.discard(channel::kBackup);
    console_.print("File Area:" + area_text + " new lines arrived; sorting again.");
    begin_new_listing(work, *in_progress_);
    ch.open(channel::kBackup, names.backup, ChannelMode::Read);
  }

  // The uploads' lines are in the new listing: their files go, then the
  // record, so no run takes them in twice.
  for (int k = uploads; k >= 1; --k) ch.remove(names.upload(k));
  const int slot = in_progress_->slot_index;
  in_progress_.reset();
  record_.clear(slot);
  console_.print("File Area:" + area_text + " SORTING DONE!");
  const long taken = loaded.backup_lines - first_backup_lines + loaded.upload_lines;
  if (taken > 0) {
    console_.print("File Area:" + area_text + " took in " + std::to_string(taken) +
                   (taken == 1 ? " line" : " lines") + " uploaded during the run.");
  }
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
      console_.print(put_back.line);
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
    console_.print("Recovering File Area " + number_digits(static_cast<double>(slot.area)) +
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

#include "resort/resort_area.h"

#include "board/channel_numbers.h"
#include "io/number_text.h"
#include "resort/chunk_merge.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
#include "resort/progress_record.h"
#include "resort/swap_in.h"
#include "resort/write_back.h"
#include "run/area_file.h"

namespace listomat {

namespace {

// Uploads arriving for ever would keep the area from finishing; after this
// many sorts the run gives up, and the area is put back with every line.
constexpr int kMaxSorts = 20;

}  // namespace

void resort_area(RunState& state) {
  Channels& ch = state.channels;
  const AreaNames names(area_directory(state.area_record));
  const std::string area_text = number_text(static_cast<double>(state.area));
  swap_in(state, names);

  int uploads = 0;  // listings that appeared under the name, set aside
  long first_backup_lines = -1;
  LoadedLines loaded;
  for (int sort = 1;; ++sort) {
    EntryTable table(entry_store_for(state, names.directory));
    loaded = load_listing(state, table, names, uploads);
    if (first_backup_lines < 0) first_backup_lines = loaded.backup_lines;
    if (table.spills == 0) {
      sort_and_write_back(state, table);
    } else {
      merge_chunks(state, names);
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
    state.console.print("File Area:" + area_text + " new lines arrived; sorting again.");
    begin_new_listing(state);
    ch.open(channel::kBackup, names.backup, ChannelMode::Read);
  }

  // The uploads' lines are in the new listing: their files go, then the
  // record, so no run takes them in twice.
  for (int k = uploads; k >= 1; --k) ch.remove(names.upload(k));
  state.in_progress.reset();
  clear_progress_record(state);
  state.console.print("File Area:" + area_text + " SORTING DONE!");
  const long taken = loaded.backup_lines - first_backup_lines + loaded.upload_lines;
  if (taken > 0) {
    state.console.print("File Area:" + area_text + " took in " + std::to_string(taken) +
                        (taken == 1 ? " line" : " lines") + " uploaded during the run.");
  }
}

void restore_area_in_progress(RunState& state) noexcept {
  Channels& ch = state.channels;
  if (state.in_progress) {
    AreaInProgress area = std::move(*state.in_progress);
    state.in_progress.reset();
    for (int c : channel::kAreaChannels) ch.discard(c);
    const PutBack put_back = put_back_listing(state, area.names, area.record);
    if (put_back.whole && !state.record_slots.empty()) {
      state.record_slots[0] = empty_progress_slot();
    }
    // A listing that never moved needs no word.
    if (area.moved || put_back.acted || !put_back.whole) {
      try {
        state.console.print(put_back.line);
      } catch (...) {
      }
    }
  }
  // The record goes once no area it names is unfinished; while one is, it
  // stays, so the next run tries once more. A record this run did not write
  // belongs to another run, or to an interrupted one that the next run must
  // still recover: it is never touched.
  bool unfinished = false;
  for (const std::string& slot : state.record_slots) unfinished |= parse_progress_slot(slot).has_value();
  if (!unfinished && state.record_written) {
    ch.discard(channel::kProgress);
    try {
      const std::string record = ch.normalise(state.progress_record());
      if (ch.file_system().exists(record)) ch.file_system().remove(record);
    } catch (const DosError&) {
      // The next run finds the record and checks the area again.
    }
  }
  state.progress_recorded = false;
}

}  // namespace listomat

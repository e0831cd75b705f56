#include "board/progress_record.h"

#include <algorithm>
#include <stdexcept>

#include "board/channel_numbers.h"
#include "io/tuning.h"

namespace listomat {

namespace {

// The slots of a record's bytes: of its own size in a record of this form,
// of 256 bytes in one of the earlier forms (at most eight of them, 2,048
// bytes, or a single slot of 128).
std::vector<std::string_view> slots_of(std::string_view bytes) {
  const std::size_t size =
      bytes.size() > 8 * kEarlierSlotSize ? kRecordSlotSize : kEarlierSlotSize;
  std::vector<std::string_view> slots;
  for (std::size_t at = 0; at < bytes.size(); at += size) slots.push_back(bytes.substr(at, size));
  return slots;
}

}  // namespace

ProgressRecord::ProgressRecord(FileSystem& fs, const DosCwd& cwd, std::string path,
                               std::size_t slots)
    : channels_(fs, cwd), path_(std::move(path)), slots_(slots, empty_progress_slot()),
      taken_(slots, false) {
  const MutexLock lock(mutex_);
  channels_.hold_interrupts(true);
}

std::string ProgressRecord::new_record_path() const {
  return path_.substr(0, path_.rfind('.')) + ".NEW";
}

int ProgressRecord::take_slot() {
  const MutexLock lock(mutex_);
  for (std::size_t slot = 0; slot < taken_.size(); ++slot) {
    if (taken_[slot]) continue;
    taken_[slot] = true;
    return static_cast<int>(slot);
  }
  throw std::logic_error("more in flight than the in-progress record has slots");
}

void ProgressRecord::write_whole() {
  Channels& ch = channels_;
  const std::string fresh = new_record_path();
  try {
    ch.open(channel::kProgress, fresh, ChannelMode::Scratch);
    for (const std::string& bytes : slots_) ch.write(channel::kProgress, bytes);
    ch.flush_to_disk(channel::kProgress);
    ch.close(channel::kProgress);
    written_ = true;  // from here the file is this run's
    ch.rename(fresh, path_, Replace::Yes);
  } catch (const DosError&) {
    // Not yet the record: what was written of it goes.
    ch.discard(channel::kProgress);
    try {
      if (ch.exists(fresh)) ch.remove(fresh);
    } catch (const DosError&) {
      // The next run's first record replaces it.
    }
    throw;
  }
  ch.open(channel::kProgress, path_, ChannelMode::Record, kRecordSlotSize);
}

std::uint64_t ProgressRecord::write_in_place(int slot, const ProgressSlot& entry, bool flush) {
  const MutexLock lock(mutex_);
  const auto at = static_cast<std::size_t>(slot);
  slots_[at] = format_progress_slot(entry);
  if (!channels_.is_open(channel::kProgress)) {
    write_whole();  // on disk, flushed, before it has its name
    return 0;
  }
  channels_.write_at(channel::kProgress, at * kRecordSlotSize, slots_[at], flush);
  return flush ? 0 : ++writes_;
}

void ProgressRecord::write(int slot, const ProgressSlot& entry) {
  // Without the group flush, each slot flushes itself.
  make_durable(write_in_place(slot, entry, !tuning().group_flush));
}

std::uint64_t ProgressRecord::write_in_group(int slot, const ProgressSlot& entry) {
  return write_in_place(slot, entry, !tuning().group_flush);
}

void ProgressRecord::make_durable(std::uint64_t written) {
  // One flush at a time: a writer that waited here finds its slot flushed
  // by the one before it, or makes the flush for all that waited with it.
  const MutexLock flushing(flush_mutex_);
  if (flushed_ >= written) return;
  std::uint64_t covered = 0;
  std::string where;
  try {
    {
      const MutexLock lock(mutex_);
      covered = writes_;
      where = "write " + channels_.normalise(path_);
      if (!flushing_) {
        flushing_ = channels_.file_system().open(channels_.normalise(path_), OpenMode::Record);
      }
    }
    flushing_->sync_data();
  } catch (const DosError& e) {
    throw e.located(where);
  }
  flushed_ = covered;
}

void ProgressRecord::clear(int slot) {
  const MutexLock lock(mutex_);
  const auto at = static_cast<std::size_t>(slot);
  taken_[at] = false;
  // A slot that holds anything begins with its first line, not the padding.
  const bool held = slots_[at].front() != kCtrlZ;
  slots_[at] = empty_progress_slot();
  if (held && channels_.is_open(channel::kProgress)) {
    channels_.write_at(channel::kProgress, at * kRecordSlotSize, slots_[at], false);
  }
}

void ProgressRecord::forget(int slot) {
  const MutexLock lock(mutex_);
  const auto at = static_cast<std::size_t>(slot);
  taken_[at] = false;
  slots_[at] = empty_progress_slot();
}

std::optional<std::vector<std::pair<int, ProgressSlot>>> ProgressRecord::read_left_over() {
  const MutexLock lock(mutex_);
  Channels& ch = channels_;
  if (!ch.exists(path_)) return std::nullopt;
  ch.open(channel::kProgress, path_, ChannelMode::Read);
  // Every byte, Ctrl-Z padding and all, up to as many slots as a run keeps.
  std::string bytes = ch.read_raw_all(channel::kProgress, kMostRecordSlots * kRecordSlotSize);
  bytes.resize(std::min(bytes.size(), kMostRecordSlots * kRecordSlotSize));
  ch.close(channel::kProgress);
  std::vector<std::pair<int, ProgressSlot>> left;
  for (std::string_view slot : slots_of(bytes)) {
    const std::optional<ProgressSlot> entry = parse_progress_slot(slot);
    if (!entry) continue;
    // Kept in this run's slots, in this run's form, until each is whole.
    if (left.size() >= slots_.size()) {
      slots_.push_back(empty_progress_slot());
      taken_.push_back(false);
    }
    const auto at = left.size();
    slots_[at] = format_progress_slot(*entry);
    taken_[at] = true;
    left.emplace_back(static_cast<int>(at), *entry);
  }
  return left;
}

void ProgressRecord::remove() {
  {
    const MutexLock flushing(flush_mutex_);
    flushing_.reset();
  }
  const MutexLock lock(mutex_);
  // Its last slots emptied need no flush: the file goes, and a record that
  // outlives a power cut names files the next run knows by what they hold.
  if (channels_.is_open(channel::kProgress)) channels_.close_without_flush(channel::kProgress);
  slots_.assign(slots_.size(), empty_progress_slot());
  taken_.assign(taken_.size(), false);
  if (channels_.exists(path_)) channels_.remove(path_);
}

void ProgressRecord::remove_if_done() noexcept {
  {
    const MutexLock flushing(flush_mutex_);
    flushing_.reset();
  }
  const MutexLock lock(mutex_);
  bool unfinished = false;
  for (const std::string& slot : slots_) unfinished |= parse_progress_slot(slot).has_value();
  if (unfinished || !written_) {
    channels_.shut_down();
    return;
  }
  channels_.discard(channel::kProgress);
  try {
    const std::string record = channels_.normalise(path_);
    if (channels_.file_system().exists(record)) channels_.file_system().remove(record);
  } catch (const DosError&) {
    // The next run finds the record and checks what it names again.
  }
}

}  // namespace listomat

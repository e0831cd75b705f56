#include "resort/progress_record.h"

#include <stdexcept>

#include "board/channel_numbers.h"

namespace listomat {

int ProgressRecord::take_slot() {
  const std::lock_guard<std::mutex> guard(mutex_);
  for (std::size_t slot = 0; slot < kRecordSlots; ++slot) {
    if (taken_[slot]) continue;
    taken_[slot] = true;
    return static_cast<int>(slot);
  }
  throw std::logic_error("more areas in flight than the in-progress record has slots");
}

void ProgressRecord::write(int slot, const ProgressSlot& entry) {
  const std::lock_guard<std::mutex> guard(mutex_);
  Channels& ch = channels_;
  const auto at = static_cast<std::size_t>(slot);
  slots_[at] = format_progress_slot(entry);
  if (!ch.is_open(channel::kProgress)) {
    // The first record of the run: written whole and closed, which puts the
    // file and its name on disk; then kept open for rewrites in place.
    ch.open(channel::kProgress, path_, ChannelMode::Write);
    written_ = true;  // from here the file is this run's
    for (const std::string& bytes : slots_) ch.write(channel::kProgress, bytes);
    ch.close(channel::kProgress);
    ch.open(channel::kProgress, path_, ChannelMode::Record, kRecordSlotSize);
  } else {
    ch.write_at(channel::kProgress, at * kRecordSlotSize, slots_[at], true);
  }
}

void ProgressRecord::clear(int slot) {
  const std::lock_guard<std::mutex> guard(mutex_);
  const auto at = static_cast<std::size_t>(slot);
  taken_[at] = false;
  if (parse_progress_slot(slots_[at]) && channels_.is_open(channel::kProgress)) {
    slots_[at] = empty_progress_slot();
    channels_.write_at(channel::kProgress, at * kRecordSlotSize, slots_[at], false);
  }
  slots_[at] = empty_progress_slot();
}

void ProgressRecord::forget(int slot) {
  const std::lock_guard<std::mutex> guard(mutex_);
  const auto at = static_cast<std::size_t>(slot);
  taken_[at] = false;
  slots_[at] = empty_progress_slot();
}

std::optional<std::vector<std::pair<int, ProgressSlot>>> ProgressRecord::read_left_over() {
  const std::lock_guard<std::mutex> guard(mutex_);
  Channels& ch = channels_;
  if (!ch.exists(path_)) return std::nullopt;
  ch.open(channel::kProgress, path_, ChannelMode::Read);
  std::string bytes;
  char buf[4096];
  while (bytes.size() < kRecordSlots * kRecordSlotSize) {
    const std::size_t n = ch.read_raw(channel::kProgress, buf, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  ch.close(channel::kProgress);
  std::vector<std::pair<int, ProgressSlot>> areas;
  // A record of the earlier form is a single slot of 128 bytes.
  for (std::size_t slot = 0; slot < kRecordSlots && slot * kRecordSlotSize < bytes.size(); ++slot) {
    slots_[slot] = bytes.substr(slot * kRecordSlotSize, kRecordSlotSize);
    if (auto area = parse_progress_slot(slots_[slot])) {
      taken_[slot] = true;
      areas.emplace_back(static_cast<int>(slot), *area);
    }
  }
  return areas;
}

void ProgressRecord::remove() {
  const std::lock_guard<std::mutex> guard(mutex_);
  // Its last slots emptied need no flush: the file goes, and a record that
  // outlives a power cut names areas the next run knows by their files.
  if (channels_.is_open(channel::kProgress)) channels_.close_without_flush(channel::kProgress);
  slots_.assign(kRecordSlots, empty_progress_slot());
  taken_.assign(kRecordSlots, false);
  if (channels_.exists(path_)) channels_.remove(path_);
}

void ProgressRecord::remove_if_done() noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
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
    // The next run finds the record and checks the area again.
  }
}

}  // namespace listomat

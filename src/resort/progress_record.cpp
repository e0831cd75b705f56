#include "resort/progress_record.h"

#include "board/channel_numbers.h"

namespace listomat {

void ProgressRecord::write(const ProgressSlot& slot) {
  Channels& ch = channels_;
  const std::size_t at = 0;  // one area is in progress at a time
  slots_.resize(kRecordSlots, empty_progress_slot());
  slots_[at] = format_progress_slot(slot);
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

void ProgressRecord::clear() {
  if (slots_.empty() || !channels_.is_open(channel::kProgress)) return;
  slots_[0] = empty_progress_slot();
  channels_.write_at(channel::kProgress, 0, slots_[0], false);
}

std::optional<std::vector<ProgressSlot>> ProgressRecord::read_left_over() {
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
  slots_.assign(kRecordSlots, empty_progress_slot());
  std::vector<ProgressSlot> areas;
  // A record of the earlier form is a single slot of 128 bytes.
  for (std::size_t slot = 0; slot < kRecordSlots && slot * kRecordSlotSize < bytes.size(); ++slot) {
    slots_[slot] = bytes.substr(slot * kRecordSlotSize, kRecordSlotSize);
    if (auto area = parse_progress_slot(slots_[slot])) areas.push_back(*area);
  }
  return areas;
}

void ProgressRecord::remove() {
  if (channels_.is_open(channel::kProgress)) channels_.close(channel::kProgress);
  slots_.clear();
  if (channels_.exists(path_)) channels_.remove(path_);
}

void ProgressRecord::remove_if_done() noexcept {
  bool unfinished = false;
  for (const std::string& slot : slots_) unfinished |= parse_progress_slot(slot).has_value();
  if (unfinished || !written_) return;
  channels_.discard(channel::kProgress);
  try {
    const std::string record = channels_.normalise(path_);
    if (channels_.file_system().exists(record)) channels_.file_system().remove(record);
  } catch (const DosError&) {
    // The next run finds the record and checks the area again.
  }
}

}  // namespace listomat

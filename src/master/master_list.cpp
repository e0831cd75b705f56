#include "master/master_list.h"

#include <utility>
#include <vector>

#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "board/titles.h"
#include "io/number_text.h"
#include "master/entry_layout.h"

namespace listomat {

MasterList::MasterList(Channels& channels, Console& console, ProgressRecord& record,
                       MasterSettings settings)
    : channels_(channels), console_(console), record_(record), settings_(std::move(settings)) {}

void MasterList::start() {
  if (started_) return;
  Channels& ch = channels_;
  // The record names the hidden file before it is made: a run cut off from
  // here on leaves nothing the next run does not know to remove.
  std::string temporary;
  failures_make_stop(StopKind::MissingInformation,
                     [&] { temporary = ch.free_hidden_name(settings_.path, "lmtmp"); });
  ProgressSlot entry;
  entry.master = ch.normalise(settings_.path);
  entry.writing = {last_component(temporary)};
  slot_ = record_.take_slot();
  record_.write(slot_, entry);
  failures_make_stop(StopKind::MissingInformation, [&] {
    ch.open(channel::kMasterHeader, settings_.header_file, ChannelMode::Read);
    ch.open_write(channel::kMaster, settings_.path, temporary);
    length_ = 0;
    furthest_ = 0;
    temporary_ = temporary;
    for (const std::string& line : title_lines()) put_line(line);
    while (!ch.at_end(channel::kMasterHeader)) put_line(ch.read_line(channel::kMasterHeader));
    ch.close(channel::kMasterHeader);
  });
  started_ = true;
}

std::vector<std::string> MasterList::title_lines() {
  return {spaces(19) + kAttributionLine, spaces(13) + kVersionLine, ""};
}

void MasterList::put_line(std::string_view line) {
  channels_.write_line(channel::kMaster, line);
  length_ += line.size() + 2;
}

std::string MasterList::lay_out_listing(Channels& ch, int channel, long header_lines,
                                        std::size_t most) {
  std::string text;
  // The layout indents continuation pieces: a little more than the listing.
  const std::uint64_t size = ch.length(channel);
  text.reserve(most != 0 ? most : static_cast<std::size_t>(size + size / 4 + 64));
  std::string line;
  for (long i = 1; i <= header_lines && !ch.at_end(channel); ++i) {
    ch.read_line(channel, line);
    text += line;
    text += "\r\n";
  }
  while (!ch.at_end(channel)) {
    ch.read_line(channel, line);
    append_laid_out(text, line);
  }
  return text;
}

std::string MasterList::text_of(std::string_view listing) const {
  // Each continuation marker becomes at most a line end and the indent: the
  // text takes the most it can need at once, and is never moved while it is
  // made. Texts wait for their turns several at a time, so one moved into a
  // twice as large buffer would cost the run that much more memory.
  const std::size_t most = laid_out_bound(listing.size(), count_byte(listing, kMarker));
  // Read by the line rules of a file, from the bytes as they are.
  Channels ch(channels_.file_system(), channels_.cwd());
  ch.open_view(channel::kListing, settings_.path, listing);
  std::string text = lay_out_listing(ch, channel::kListing, settings_.header_lines, most);
  ch.close(channel::kListing);
  return text;
}

void MasterList::append_area(const Area& area, const std::string& text, Console& lines) {
  add_area(area, lines, text.size(), [&] { channels_.write(channel::kMaster, text); });
}

void MasterList::pass_over_area(const Area& area, std::uint64_t length, Console& lines) {
  add_area(area, lines, length, [&] { channels_.skip(channel::kMaster, length); });
}

void MasterList::add_area(const Area& area, Console& lines, std::uint64_t length,
                          const std::function<void()>& put) {
  const std::string number = number_text(static_cast<double>(area.number));
  lines.print("Merging file record:" + number + "into " + settings_.path + ".");
  start();
  failures_make_stop(StopKind::MergeFailed, put);
  length_ += length;
  lines.print("File Area:" + number + " Merging DONE!");
}

bool MasterList::open_for_writes_ahead() noexcept {
  if (ahead_) return true;
  if (!started_) return false;
  try {
    ahead_ = channels_.file_system().open(temporary_, OpenMode::Record);
  } catch (...) {
    // No text is written ahead: each is written in its turn.
  }
  return ahead_ != nullptr;
}

bool MasterList::write_ahead(std::uint64_t offset, std::string_view text) const noexcept {
  if (!ahead_) return false;
  try {
    ahead_->write_at(offset, text.data(), text.size());
  } catch (...) {
    return false;  // the turn writes it, and meets the failure there
  }
  const std::uint64_t end = offset + text.size();
  std::uint64_t furthest = furthest_.load();
  while (furthest < end && !furthest_.compare_exchange_weak(furthest, end)) {
  }
  return true;
}

void MasterList::copy_cdrom_area(const Area& area) {
  if (settings_.cdrom_directory == "NONE") return;
  Channels& ch = channels_;
  const std::string digits = number_digits(static_cast<double>(area.number));
  const std::string number = number_text(static_cast<double>(area.number));
  const std::string path = cdrom_listing_path(settings_.cdrom_directory, area.number);
  console_.print("Merging/Sorting CDROM Area:" + number);

  // The listing is opened before the master list is started, so a missing
  // listing leaves the previous master list as it was.
  failures_make_stop(StopKind::CdromListing,
                     [&] { ch.open(channel::kCdromListing, path, ChannelMode::Read); }, digits,
                     no_backslash_hint(8, "the CD-ROM listing directory", settings_.cdrom_directory));
  start();
  failures_make_stop(StopKind::CdromListing, [&] {
    while (!ch.at_end(channel::kCdromListing)) {
      std::string line = ch.read_line(channel::kCdromListing);
      if (!line.empty()) put_line(line);
    }
    ch.close(channel::kCdromListing);
  }, digits);
  console_.print("Merging/Sorting CDROM Area:" + number + " DONE!");
}

void MasterList::finish() {
  if (!started_) return;
  // What was written through it is flushed with the master list itself.
  ahead_.reset();
  failures_make_stop(StopKind::MergeFailed, [&] {
    // A text written ahead where a longer one was placed may reach past the end.
    if (furthest_ > length_) channels_.truncate(channel::kMaster, length_);
    channels_.close(channel::kMaster);
  });
  started_ = false;
  record_.clear(std::exchange(slot_, -1));
}

void MasterList::drop() noexcept {
  ahead_.reset();
  channels_.discard(channel::kMaster);
  started_ = false;
  if (slot_ < 0) return;
  try {
    // Its hidden file gone for good before the slot naming it is let go,
    // an interrupt waiting or not.
    {
      const InterruptsHeld held(channels_);
      channels_.sync_directory_of(settings_.path);
    }
    record_.clear(std::exchange(slot_, -1));
  } catch (...) {
    // The slot names a file that is gone: the next run finds nothing to remove.
  }
}

}  // namespace listomat

#include "master/master_list.h"

#include <algorithm>
#include <cstring>

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "board/titles.h"
#include "io/number_text.h"
#include "master/entry_layout.h"

namespace listomat {

namespace {

// The master list's text of bytes that are all plain lines, each ended by
// CR LF and holding no CR, LF, NUL or Ctrl-Z, as the run writes listings:
// each line as a channel would read it, found with a look for CR and LF
// only; `markers` continuation markers among them. False, with `text` as it
// came, when the bytes are anything else.
bool lay_out_plain_lines(std::string_view bytes, long header_lines, std::size_t markers,
                         std::string& text) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  if (std::memchr(data, '\0', size) != nullptr || std::memchr(data, kCtrlZ, size) != nullptr) {
    return false;
  }
  const std::size_t line_feeds = count_byte(bytes, '\n');
  // Written in place: the room of the longest text these bytes can give,
  // cut down to what they gave at the end.
  const std::size_t start = text.size();
  text.resize(start + laid_out_bound(size, markers));
  char* out = text.data() + start;
  std::size_t pos = 0;
  std::size_t lines = 0;
  while (pos < size) {
    const auto* cr = static_cast<const char*>(std::memchr(data + pos, '\r', size - pos));
    if (cr == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(cr - data);
    if (at + 1 >= size || data[at + 1] != '\n' || at - pos > kMaxLineLength) break;
    const std::string_view line = bytes.substr(pos, at - pos);
    if (static_cast<long>(lines) < header_lines) {
      std::memcpy(out, line.data(), line.size() + 2);  // the line and its CR LF
      out += line.size() + 2;
    } else {
      out = put_laid_out(out, line);
    }
    ++lines;
    pos = at + 2;
  }
  // Every LF is the one after a line's CR, and the last line is ended.
  if (pos != size || lines != line_feeds) {
    text.resize(start);
    return false;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return true;
}

}  // namespace

MasterList::MasterList(Channels& channels, Console& console, MasterSettings settings)
    : channels_(channels), console_(console), settings_(std::move(settings)) {}

void MasterList::start() {
  if (started_) return;
  Channels& ch = channels_;
  failures_make_stop(StopKind::MissingInformation, [&] {
    ch.open(channel::kMasterHeader, settings_.header_file, ChannelMode::Read);
    ch.open(channel::kMaster, settings_.path, ChannelMode::Write);
    written_ = 0;
    put_line(spaces(19) + kAttributionLine);
    put_line(spaces(13) + kVersionLine);
    put_line("");
    while (!ch.at_end(channel::kMasterHeader)) put_line(ch.read_line(channel::kMasterHeader));
    ch.close(channel::kMasterHeader);
  });
  started_ = true;
}

void MasterList::put_line(std::string_view line) {
  channels_.write_line(channel::kMaster, line);
  written_ += line.size() + 2;
}

void MasterList::put(std::string_view text) {
  channels_.write(channel::kMaster, text);
  written_ += text.size();
}

std::string MasterList::lay_out_listing(Channels& ch, int channel, long header_lines,
                                        std::string room) {
  std::string text = std::move(room);
  text.clear();
  // A copy of a listing the run wrote is taken as it lies. Its text takes
  // its room in one piece: each continuation marker becomes at most a line
  // end and the indent, so the room asked for is never outgrown.
  if (const auto held = ch.held_bytes(channel)) {
    if (lay_out_plain_lines(*held, header_lines, count_byte(*held, kMarker), text)) return text;
  }
  // The layout indents continuation pieces: a little more than the listing.
  const std::uint64_t size = ch.length(channel);
  text.reserve(static_cast<std::size_t>(size + size / 4 + 64));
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

void MasterList::append_area(const Area& area, const std::string* laid_out, bool made_ahead) {
  Channels& ch = channels_;
  const std::string number = number_text(static_cast<double>(area.number));
  console_.print("Merging file record:" + number + "into " + settings_.path + ".");
  start();
  std::shared_ptr<WriteAhead> ahead;
  if (const auto found = placed_.find(area.number); found != placed_.end()) {
    ahead = std::move(found->second);
    placed_.erase(found);
    settle(*ahead);
  }
  // The places after this text stand when it is the one placed, where it
  // was placed.
  const bool in_place = ahead && made_ahead && laid_out != nullptr &&
                        ahead->at == written_ && ahead->size == laid_out->size();
  if (!in_place) forget_places();
  failures_make_stop(StopKind::MergeFailed, [&] {
    if (laid_out != nullptr) {
      if (laid_out->size() < Channels::kBufferSize) {
        put(*laid_out);  // a short text waits in the buffer, as lines do
        return;
      }
      // Written ahead or not, a long text goes to its place as it lies.
      ch.place(channel::kMaster, written_, *laid_out, in_place && ahead->state == WriteAhead::Done);
      written_ += laid_out->size();
      return;
    }
    ch.open(channel::kListing, AreaNames(area.directory).listing, ChannelMode::Read);
    const std::string text = lay_out_listing(ch, channel::kListing, settings_.header_lines);
    ch.close(channel::kListing);
    put(text);
  });
  console_.print("File Area:" + number + " Merging DONE!");
}

void MasterList::copy_cdrom_area(const Area& area) {
  if (settings_.cdrom_directory == "NONE") return;
  Channels& ch = channels_;
  const std::string digits = number_digits(static_cast<double>(area.number));
  const std::string number = number_text(static_cast<double>(area.number));
  const std::string path = settings_.cdrom_directory + "SFFILES." + digits;
  console_.print("Merging/Sorting CDROM Area:" + number);

  // The listing is opened before the master list is started, so a missing
  // listing leaves the previous master list as it was.
  failures_make_stop(StopKind::CdromListing,
                     [&] { ch.open(channel::kCdromListing, path, ChannelMode::Read); }, digits);
  start();
  forget_places();  // none reach past a copied listing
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
  forget_places();
  failures_make_stop(StopKind::MergeFailed, [&] {
    // A text written ahead where a longer one was placed may reach past the end.
    if (furthest_ > written_) channels_.truncate(channel::kMaster, written_);
    channels_.close(channel::kMaster);
  });
  started_ = false;
}

bool MasterList::place_ahead(long area, const std::string& text) {
  if (!started_) return false;
  auto write = std::make_shared<WriteAhead>();
  // Right after the last text placed, else after what is written.
  write->at = written_;
  if (!placed_.empty()) write->at = placed_.rbegin()->second->at + placed_.rbegin()->second->size;
  write->bytes = text.data();
  write->size = text.size();
  placed_[area] = write;
  // A short text only keeps its place: the turn puts it in the buffer.
  if (text.size() < Channels::kBufferSize) {
    write->state = WriteAhead::CalledOff;
    return true;
  }
  furthest_ = std::max(furthest_, write->at + write->size);
  not_handed_.push_back(std::move(write));
  return true;
}

std::function<void()> MasterList::take_writes_ahead() {
  if (not_handed_.empty()) return {};
  return [file = &channels_.file_of(channel::kMaster), writes = std::move(not_handed_)] {
    for (const std::shared_ptr<WriteAhead>& w : writes) {
      int placed = WriteAhead::Placed;
      if (!w->state.compare_exchange_strong(placed, WriteAhead::Writing)) continue;  // called off
      int ended = WriteAhead::Failed;  // the turn writes it, and meets the failure there
      try {
        file->write_at(w->at, w->bytes, w->size);
        ended = WriteAhead::Done;
      } catch (...) {
      }
      w->state.store(ended);
      w->state.notify_all();
    }
  };
}

void MasterList::settle(WriteAhead& write) noexcept {
  int state = WriteAhead::Placed;
  if (write.state.compare_exchange_strong(state, WriteAhead::CalledOff)) return;
  while (state == WriteAhead::Writing) {
    write.state.wait(WriteAhead::Writing);
    state = write.state.load();
  }
}

void MasterList::settle(long area) {
  if (const auto found = placed_.find(area); found != placed_.end()) settle(*found->second);
}

void MasterList::forget_places() noexcept {
  settle_all();
  placed_.clear();
}

void MasterList::settle_all() noexcept {
  for (auto& [area, write] : placed_) settle(*write);
  not_handed_.clear();
}

}  // namespace listomat

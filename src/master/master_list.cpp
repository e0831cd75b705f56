#include "master/master_list.h"

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "board/titles.h"
#include "io/number_text.h"
#include "master/entry_layout.h"

namespace listomat {

MasterList::MasterList(Channels& channels, Console& console, MasterSettings settings)
    : channels_(channels), console_(console), settings_(std::move(settings)) {}

void MasterList::start() {
  if (started_) return;
  Channels& ch = channels_;
  failures_make_stop(StopKind::MissingInformation, [&] {
    ch.open(channel::kMasterHeader, settings_.header_file, ChannelMode::Read);
    ch.open(channel::kMaster, settings_.path, ChannelMode::Write);
    ch.write_line(channel::kMaster, spaces(19) + kAttributionLine);
    ch.write_line(channel::kMaster, spaces(13) + kVersionLine);
    ch.write_line(channel::kMaster, "");
    while (!ch.at_end(channel::kMasterHeader)) {
      ch.write_line(channel::kMaster, ch.read_line(channel::kMasterHeader));
    }
    ch.close(channel::kMasterHeader);
  });
  started_ = true;
}

std::string MasterList::lay_out_listing(Channels& ch, int channel, long header_lines,
                                        std::string room) {
  std::string text = std::move(room);
  text.clear();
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

void MasterList::append_area(const Area& area, const std::string* laid_out) {
  Channels& ch = channels_;
  const std::string number = number_text(static_cast<double>(area.number));
  console_.print("Merging file record:" + number + "into " + settings_.path + ".");
  start();
  failures_make_stop(StopKind::MergeFailed, [&] {
    if (laid_out != nullptr) {
      ch.write(channel::kMaster, *laid_out);
      return;
    }
    ch.open(channel::kListing, AreaNames(area.directory).listing, ChannelMode::Read);
    const std::string text = lay_out_listing(ch, channel::kListing, settings_.header_lines);
    ch.close(channel::kListing);
    ch.write(channel::kMaster, text);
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
  failures_make_stop(StopKind::CdromListing, [&] {
    while (!ch.at_end(channel::kCdromListing)) {
      std::string line = ch.read_line(channel::kCdromListing);
      if (!line.empty()) ch.write_line(channel::kMaster, line);
    }
    ch.close(channel::kCdromListing);
  }, digits);
  console_.print("Merging/Sorting CDROM Area:" + number + " DONE!");
}

void MasterList::finish() {
  if (!started_) return;
  failures_make_stop(StopKind::MergeFailed, [&] { channels_.close(channel::kMaster); });
  started_ = false;
}

}  // namespace listomat

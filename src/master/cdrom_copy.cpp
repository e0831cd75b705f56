#include "master/cdrom_copy.h"

#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/number_text.h"
#include "master/master_list.h"

namespace listomat {

void copy_cdrom_area(RunState& state) {
  if (state.cdrom_directory == "NONE") return;

  Channels& ch = state.channels;
  const std::string digits = number_digits(static_cast<double>(state.area));
  const std::string area = number_text(static_cast<double>(state.area));
  const std::string path = state.cdrom_directory + "SFFILES." + digits;
  state.console.print("Merging/Sorting CDROM Area:" + area);

  // The listing is opened before the master list is started, so a missing
  // listing leaves the previous master list as it was.
  failures_make_stop(StopKind::CdromListing,
                     [&] { ch.open(channel::kCdromListing, path, ChannelMode::Read); }, digits);
  start_master_list(state);
  failures_make_stop(StopKind::CdromListing, [&] {
    while (!ch.at_end(channel::kCdromListing)) {
      std::string line = ch.read_line(channel::kCdromListing);
      if (!line.empty()) ch.write_line(channel::kMaster, line);
    }
    ch.close(channel::kCdromListing);
  }, digits);
  state.console.print("Merging/Sorting CDROM Area:" + area + " DONE!");
}

}  // namespace listomat

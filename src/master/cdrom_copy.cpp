#include "master/cdrom_copy.h"

#include "io/number_text.h"
#include "io/stop.h"
#include "master/cdrom_case.h"
#include "master/master_list.h"

namespace listomat {

namespace {

constexpr int kCdromListing = 9;
constexpr int kMaster = 10;

}  // namespace

void copy_cdrom_area(RunState& state) {
  if (!state.cdrom_directory_ready) {
    state.config.cdrom_directory = upper_case_cdrom(state.config.cdrom_directory);
    state.cdrom_directory_ready = true;
  }
  if (state.config.cdrom_directory == "NONE") return;

  Channels& ch = state.channels;
  const std::string digits = number_digits(static_cast<double>(state.area));
  const std::string area = number_text(static_cast<double>(state.area));
  const std::string path = state.config.cdrom_directory + "SFFILES." + digits;
  state.console.print("Merging/Sorting CDROM Area:" + area);

  auto cdrom_stop = [&](const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw error;
    throw Stop(StopKind::CdromListing, digits, error);
  };
  // The listing is opened before the master list is started, so a missing
  // listing leaves the previous master list as it was.
  try {
    ch.open(kCdromListing, path, OpenMode::Read);
  } catch (const DosError& error) {
    cdrom_stop(error);
  }
  start_master_list(state);
  try {
    ch.open(kMaster, state.config.master_list_path, OpenMode::Append);
    while (!ch.at_end(kCdromListing)) {
      std::string line = ch.read_line(kCdromListing);
      if (!line.empty()) ch.write_line(kMaster, line);
    }
    ch.close(kCdromListing);
    ch.close(kMaster);
  } catch (const DosError& error) {
    cdrom_stop(error);
  }
  state.console.print("Merging/Sorting CDROM Area:" + area + " DONE!");
}

}  // namespace listomat

/*
 * One pass over the areas finds re-sorted ones whose directories the host knows as the same. A map
 * keeps the first area met for each device and inode; a later area with a taken key is reported
 * with that first one, so areas 2, 5 and 9 in one directory give the pairs 2-5 and 2-9.
 */
#include "run/shared_directories.h"

#include <utility>

#include "board/area_record.h"
#include "run/area_file.h"
#include "run/area_route.h"

namespace listomat {

void SharedDirectories::saw(long area, const std::string& directory,
                            std::optional<FileId> found) {
  if (!found) {
    try {
      const FileInfo info = ch_.stat_directory(directory);
      if (!info.exists || info.regular) return;
      found = info.id;
    } catch (const DosError& error) {
      // An interruption has to reach the caller; another failure only leaves this area out.
      if (error.failure() == DosFailure::Interrupted) throw;
      return;
    }
  }
  // An existing entry is left as it is, so at->second stays the first area there.
  const auto [at, fresh] = first_in_.try_emplace({found->device, found->number}, area);
  if (!fresh) shared_.push_back({at->second, area, directory});
}

std::vector<SharedDirectory> areas_sharing_directories(Channels& ch, const Configuration& config,
                                                       long area_count) {
  SharedDirectories sharing(ch);
  AreaRecords records(ch);
  for (long area = 1; area <= area_count; ++area) {
    const std::string_view record = records.record(area);
    if (route_area(config, area, access_word(record)) != AreaRoute::Resort) continue;
    sharing.saw(area, area_directory(record), std::nullopt);
  }
  return sharing.found();
}

std::string shared_directory_warning(const SharedDirectory& shared) {
  const std::string first = std::to_string(shared.first);
  const std::string later = std::to_string(shared.area);
  return "areas " + first + " and " + later + " are one directory: the night sorts its " +
         "listing for each, area " + later + " makes FILE_LST.OLD anew of the listing area " +
         first + " sorted, so no backup keeps the listing from before the night, and the " +
         "master list holds the area's entries twice";
}

}  // namespace listomat

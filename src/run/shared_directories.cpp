#include "run/shared_directories.h"

#include <map>
#include <utility>

#include "board/area_record.h"
#include "run/area_file.h"
#include "run/area_route.h"

namespace listomat {

std::vector<SharedDirectory> areas_sharing_directories(Channels& ch, const Configuration& config,
                                                       long area_count) {
  std::vector<SharedDirectory> shared;
  std::map<std::pair<std::uint64_t, std::uint64_t>, long> first_in;  // by device and inode
  AreaRecords records(ch);
  for (long area = 1; area <= area_count; ++area) {
    const std::string_view record = records.record(area);
    if (route_area(config, area, access_word(record)) != AreaRoute::Resort) continue;
    const std::string directory = area_directory(record);
    FileInfo found;
    try {
      found = ch.stat_directory(directory);
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
      continue;
    }
    if (!found.exists || found.regular) continue;
    const auto [at, fresh] = first_in.try_emplace({found.id.device, found.id.number}, area);
    if (!fresh) shared.push_back({at->second, area, directory});
  }
  return shared;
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

// The listing swap-in: SFFILES.BBS is moved aside to FILE_LST.OLD, a fresh
// SFFILES.BBS is created for the sorted result (channel 3) and the backup is
// opened as the source (channel 4).
#pragma once

#include <string>

#include "run/run_state.h"

namespace listomat {

constexpr int kListingChannel = 3;
constexpr int kBackupChannel = 4;
constexpr int kChunk1Channel = 5;
constexpr int kChunk2Channel = 6;
constexpr int kRepassChannel = 7;

// The per-area names, built from the area directory by plain concatenation.
struct AreaNames {
  explicit AreaNames(const std::string& directory)
      : directory(directory),
        listing(directory + "SFFILES.BBS"),
        backup(directory + "FILE_LST.OLD"),
        repass(directory + "LISTOMA3.TMP") {}
  std::string directory;
  std::string listing;
  std::string backup;
  std::string repass;
};

// Renames the listing to its backup under the backup policy, then opens
// channels 3 and 4. From the rename on, the area is marked in progress.
void swap_in(RunState& state, const AreaNames& names);

}  // namespace listomat

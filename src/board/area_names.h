// The names an area's re-sort works with, built from the area directory by
// plain concatenation (the directory ends with a backslash or is empty).
#pragma once

#include <string>

#include "io/file_system.h"

namespace listomat {

struct AreaNames {
  explicit AreaNames(const std::string& directory)
      : directory(directory),
        listing(directory + "SFFILES.BBS"),
        backup(directory + "FILE_LST.OLD"),
        repass(directory + "LISTOMA3.TMP") {}

  // The k-th upload set aside (from 1): a listing that appeared under the
  // listing's name while the area was being sorted, kept under a hidden name
  // beside it until its lines are in the new listing.
  std::string upload(int k) const { return hidden_name(listing, "up" + std::to_string(k)); }

  std::string directory;
  std::string listing;
  std::string backup;
  // LISTOMA3.TMP: the run no longer writes it (the chunks merge straight
  // into the new listing), but a put-back removes one left behind.
  std::string repass;
};

}  // namespace listomat

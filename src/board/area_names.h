// The names an area's re-sort works with, built from the area directory by
// plain concatenation (the directory ends with a backslash or is empty).
#pragma once

#include <string>
#include <string_view>

#include "io/file_system.h"

namespace listomat {

struct AreaNames {
  explicit AreaNames(const std::string& directory)
      : directory(directory),
        listing(directory + "SFFILES.BBS"),
        backup(directory + "FILE_LST.OLD"),
        repass(directory + "LISTOMA3.TMP") {}

  // A file beside the listing by its name: one of the area's hidden files
  // (a new listing being written, an upload set aside).
  std::string beside(std::string_view name) const { return directory + std::string(name); }
  // The k-th upload (from 1) as the build before set it aside: a listing
  // that appeared under the listing's name while the area was sorted.
  std::string earlier_upload(int k) const {
    return hidden_name(listing, "up" + std::to_string(k));
  }

  std::string directory;
  std::string listing;
  std::string backup;
  // LISTOMA3.TMP: the run no longer writes it (the chunks merge straight
  // into the new listing), but a put-back removes one left behind.
  std::string repass;
};

}  // namespace listomat

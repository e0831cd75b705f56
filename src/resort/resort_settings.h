// What the re-sort of an area needs to know of the run.
#pragma once

#include <string>

#include "resort/entry_store.h"

namespace listomat {

struct ResortSettings {
  long header_lines = 0;
  bool keep_old_backups = false;  // an existing FILE_LST.OLD is the backup-exists stop
  std::string chunk_files[2];     // base directory + "\listoma1.tmp", "\listoma2.tmp"
  StoreBudget budget;             // what the run's own texts take of the entry store
};

}  // namespace listomat

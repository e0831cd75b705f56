/*
 * Works out how much room an area's entries get before a spill: the longer its directory, the
 * less.
 */
#include "resort/entry_table.h"

namespace listomat {

EntryStore entry_store_for(StoreBudget run_texts, const std::string& area_directory) {
  for (const std::string& text :
       {area_directory, std::string("SFFILES.BBS"), area_directory + "SFFILES.BBS",
        area_directory + "FILE_LST.OLD", area_directory + "LISTOMA3.TMP"}) {
    // The 11 characters of SFFILES.BBS cost 12 + 4 = 16 bytes, besides a 2-byte handle.
    run_texts.add(text);
  }
  return EntryStore(run_texts.texts, run_texts.bytes);
}

}  // namespace listomat

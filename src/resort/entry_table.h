// The entry table: slots 0 to 700 of entries, the next-slot counter, the
// split slot of a spilled listing, and the store accounting that decides
// when the table must spill.
#pragma once

#include <string>

#include "resort/entry_slots.h"
#include "resort/entry_store.h"

namespace listomat {

struct EntryTable {
  // The buffer for a whole store's worth of entries is taken at once.
  explicit EntryTable(EntryStore store)
      : slots(static_cast<std::size_t>(kTableSlots), static_cast<std::size_t>(kStoreSize)),
        store(store) {}

  EntrySlots slots;     // slot 0 is never written out
  long next = 1;        // n: one past the last entry
  long split_slot = 0;  // n at the first spill
  int spills = 0;       // chunks written: 0, or 2 once loading is over
  EntryStore store;
};

// The store for one area's listing: the run's own named texts (the
// configuration's seven text items, the base directory, the command argument,
// the configuration path and the two chunk file names) and the area's (its
// directory, the listing name and the listing, backup and re-pass paths),
// each counted at its present length.
EntryStore entry_store_for(StoreBudget run_texts, const std::string& area_directory);

}  // namespace listomat

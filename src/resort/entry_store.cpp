// The entry store's fixed part: the header and one handle for every named
// text and every table slot, plus what the named texts hold, are taken from
// the 65,520 bytes before any entry is loaded.
#include "resort/entry_store.h"

namespace listomat {

EntryStore::EntryStore(long named_texts, long named_bytes)
    : fixed_free_(kStoreSize - kStoreHeader - kHandleSize * (named_texts + kTableSlots) -
                  named_bytes) {}

}  // namespace listomat

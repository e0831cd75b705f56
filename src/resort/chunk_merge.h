// The chunk merge: a listing loaded in two chunks is merged from the two
// sorted chunk files into the re-pass file, which is then passed once more
// into the new listing to drop empty lines and break long entries into lines.
#pragma once

#include "resort/area_work.h"

namespace listomat {

void merge_chunks(AreaWork& work);

}  // namespace listomat

// The chunk merge: a listing loaded in two chunks is merged from the two
// sorted chunk files into the new listing, empty lines dropped and long
// entries broken into lines on the way.
#pragma once

#include "resort/area_work.h"

namespace listomat {

void merge_chunks(AreaWork& work);

}  // namespace listomat

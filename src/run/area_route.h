// What becomes of one area of the walk: skipped, copied from CD-ROM or
// re-sorted, as its access word and number fall against the configuration.
#pragma once

#include "run/configuration.h"

namespace listomat {

enum class AreaRoute { Skip, Cdrom, Resort };

// The skip test comes first: a skipped area is never copied either.
AreaRoute route_area(const Configuration& config, long area, int access_word);

}  // namespace listomat

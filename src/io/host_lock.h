// A lock that keeps two runs apart: flock() on a descriptor of its own, so a
// second run on the same file is refused, and the lock goes with the process.
#pragma once

#include <memory>
#include <string>

#include "io/file_system.h"

namespace listomat {

// Locks the host file or directory `host_path`; "Permission denied" when
// another run holds it.
std::unique_ptr<Lock> lock_host_path(const std::string& host_path);

}  // namespace listomat

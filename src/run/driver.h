// The driver: runs the whole sequence and alone turns its endings into what
// the operator sees — the normal end, a stop's screen, the failure report —
// and into the exit status.
#pragma once

#include <string>

#include "board/exit_status.h"
#include "console/console.h"
#include "io/dos_path.h"
#include "io/file_system.h"

namespace listomat {

// Runs LISTOMAT with the given command tail (the words after the options,
// joined by spaces) and returns the exit status.
int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail);

}  // namespace listomat

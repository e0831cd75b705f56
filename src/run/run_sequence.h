// The run sequence: start-up (configuration, title screen, area file), the
// walk over every area deciding skip, CD-ROM copy or re-sort, and the end of
// the run. Failures and stops pass out of here to the driver.
#pragma once

#include <vector>

#include <string>

#include "io/dos_error.h"
#include "run/area_route.h"
#include "run/run_state.h"
#include "run/shared_directories.h"

namespace listomat {

// Another run holds the board: the lock that refused this one.
struct BoardBusy {
  DosError refusal;
};

// Start-up once the command argument is known: the locks, the
// configuration, the title screen, the area file, the check that the master
// list is none of the run's other files, and the recovery of an interrupted
// run. The base directory and command argument are already in `state`.
void start_up(RunState& state);
// The start-up check that the master list is none of the files the run
// reads, moves or replaces: the missing-information stop naming both when
// it is, with the area file open and the area count known. With `shared`,
// the same walk tells the re-sorted areas that share a directory
// (shared_directories.h).
void check_master_list_is_its_own(RunState& state, std::vector<SharedDirectory>* shared = nullptr);
// What the stages are told of the run, once the configuration is read.
ResortSettings resort_settings(const RunState& state);
MasterSettings master_settings(const RunState& state);
void draw_title_screen(Console& console);
// Every area from 1 to the area count.
void walk_areas(RunState& state);
// Closes everything, rings twice, prints "WERE ALL DONE!", clears the screen.
void end_run(RunState& state);

}  // namespace listomat

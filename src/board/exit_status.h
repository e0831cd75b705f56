// The exit statuses of a run, in one table: the driver ends with them, the
// stops name theirs, and the usage text is written from the table.
#pragma once

#include <string>

namespace listomat {

enum ExitStatus : int {
  kExitNormal = 0,
  kExitHelpNotWritten = 1,  // the usage or version text could not be written
  kExitUsage = 2,           // also the no-configuration stop
  kExitBackupExists = 3,
  kExitMissingInformation = 4,
  kExitMergeFailed = 5,
  kExitTooManyFiles = 6,
  kExitCdromListing = 7,
  kExitNoInput = 66,       // the configuration or the area file is missing
  kExitOutputFailed = 74,  // the board's work was done, but its log was not all written
  kExitBusy = 75,          // another run holds the board: try again later
  kExitSignalBase = 128,   // ended by a signal: 128 + its number
  kExitFailure = 255,
};

struct ExitStatusMeaning {
  int status;
  const char* meaning;
};

// Every exit status with what it means, in order.
extern const ExitStatusMeaning kExitStatuses[13];

// The "Exit status:" lines of the usage text.
std::string exit_status_lines();

}  // namespace listomat

// The run's orderly stops. A stop is thrown by the step that calls for it and
// caught by the driver, which sounds its tone, prints its lines, pauses and ends
// the program with the stop's exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/dos_error.h"

namespace listomat {

enum class StopKind {
  NoConfiguration,
  BackupExists,
  MissingInformation,
  MergeFailed,
  TooManyFiles,
  CdromListing,
};

struct StopTone {
  int frequency_hz;
  int ticks;  // clock ticks of 1/18.2 second
};

class Stop {
 public:
  explicit Stop(StopKind kind, std::string area_digits = {},
                std::optional<DosError> cause = std::nullopt)
      : kind_(kind), area_digits_(std::move(area_digits)), cause_(std::move(cause)) {}

  StopKind kind() const { return kind_; }
  // The failure that made the stop, when a file operation did.
  const std::optional<DosError>& cause() const { return cause_; }

  StopTone tone() const;
  // The stop's own lines, in order (an empty string is an empty line).
  std::vector<std::string> lines() const;
  int exit_status() const;

 private:
  StopKind kind_;
  std::string area_digits_;  // the CD-ROM area's number, for its stop's line
  std::optional<DosError> cause_;
};

}  // namespace listomat

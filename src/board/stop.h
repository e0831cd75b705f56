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
  NoConfiguration,       // no configuration file named
  MissingConfiguration,  // the configuration file named is not there
  BackupExists,
  MissingInformation,
  MergeFailed,
  TooManyFiles,
  CdromListing,
  NoAreaFile,  // the area file is missing: no area to work on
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
  // A line that says what made the stop, when no failure did; printed before
  // the stop's own lines.
  const std::string& detail() const { return detail_; }
  Stop&& with_detail(std::string detail) && {
    detail_ = std::move(detail);
    return std::move(*this);
  }
  // What the operator may have meant, when the stop came of a slip in the
  // configuration ("configuration item 4, the data directory C:\BBS, ends
  // without a backslash"): said after the cause's or the detail's line.
  const std::string& hint() const { return hint_; }
  Stop&& with_hint(std::string hint) && {
    hint_ = std::move(hint);
    return std::move(*this);
  }
  // The words after the cause's or the detail's line, where there is room
  // for them: the host's reason and the hint, each in brackets.
  std::string more_words() const {
    std::string words = cause_ ? cause_->reason_words() : std::string();
    if (!hint_.empty()) words += " (" + hint_ + ")";
    return words;
  }

  StopTone tone() const;
  // The stop's name, e.g. "backup-exists stop".
  std::string name() const;
  // The stop's own lines, in order (an empty string is an empty line).
  std::vector<std::string> lines() const;
  int exit_status() const;

 private:
  StopKind kind_;
  std::string area_digits_;  // the CD-ROM area's number, for its stop's line
  std::optional<DosError> cause_;
  std::string detail_;
  std::string hint_;
};

// Runs `steps`; a failed file operation in them makes the stop `kind`, with
// the failure as its cause and `hint`. An interrupt stays an interrupt.
template <typename Steps>
void failures_make_stop(StopKind kind, Steps steps, const std::string& area_digits = {},
                        const std::string& hint = {}) {
  try {
    steps();
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    throw Stop(kind, area_digits, error).with_hint(hint);
  }
}

}  // namespace listomat

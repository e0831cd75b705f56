// Failures of file operations and of reading input, in the terms the operator
// sees them: each carries one of the board's fixed messages ("File not found",
// "Disk full", ...), where it happened (the operation and the DOS path), and,
// where the host gave one, its reason and the host path ("permission denied:
// /srv/bbs/FILES/SFFILES.BBS"). Every layer throws DosError; only the driver
// turns it into the failure report.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace listomat {

enum class DosFailure {
  FileNotFound,
  InputPastEnd,
  FileAlreadyExists,
  PathNotFound,
  AccessError,
  PermissionDenied,
  BadFileName,
  RenameAcrossDisks,
  FileAlreadyOpen,
  DiskFull,
  DiskNotReady,
  Overflow,
  LineTooLong,   // a text line longer than a line may be; never cut silently
  EntryTooLong,  // an entry that would outgrow the longest text by joining lines
  FieldTooLong,  // a configuration field longer than a line may be
  DataAfterCtrlZ,     // a listing holds text after the Ctrl-Z that ends its data
  SeveralHostNames,   // one DOS name matches several host names
  ListingKeepsChanging,  // uploads kept arriving faster than the area could take them in
  Interrupted,   // Ctrl-C, SIGTERM or SIGHUP, noticed at the next file operation
};

// The fixed message of a failure, e.g. "File not found".
std::string_view failure_message(DosFailure failure);

class DosError : public std::runtime_error {
 public:
  explicit DosError(DosFailure failure, std::string where = {});

  // A failure that came after the operation's effect took place (a rename
  // made whose directory could not be flushed, say): the caller must act as
  // if the operation had been made.
  static DosError after_effect(DosFailure failure, std::string where = {});

  DosFailure failure() const { return failure_; }
  // True when the effect of the failed operation may already have happened.
  bool effect_may_have_happened() const { return after_effect_; }
  // The operation and path, e.g. "open C:\BBS\LISTOMAT.CFG for reading"; may be empty.
  const std::string& where() const { return where_; }
  // A copy that says where it happened, unless it already says so.
  DosError located(const std::string& where) const;
  // A copy that says it happened at `where` instead, its reason kept.
  DosError relocated(const std::string& where) const;
  // The host's reason and the host path, in words: "permission denied:
  // /srv/bbs/FILES/SFFILES.BBS", "a directory, not a file: /srv/bbs/X";
  // empty where the file system gave none (the memory one of the tests).
  const std::string& reason() const { return reason_; }
  // A copy that gives the host's reason, unless it already gives one.
  DosError with_reason(std::string reason) const;
  // The message followed by the location: "File not found: open C:\X for reading".
  std::string describe() const;
  // The words that follow it where there is room (a log, standard error):
  // " (permission denied: /srv/bbs/X)", or nothing.
  std::string reason_words() const;

 private:
  DosFailure failure_;
  std::string where_;
  std::string reason_;
  bool after_effect_ = false;
};

}  // namespace listomat

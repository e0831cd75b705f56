/*
 * Gives each DosFailure its fixed text and builds the errors that carry one. An error is completed
 * by copying: located, relocated and with_reason leave the object they are called on unchanged, so
 * their result must be thrown or kept. The copies retain the failure code and the after-effect
 * mark.
 */
#include "io/dos_error.h"

namespace listomat {

std::string_view failure_message(DosFailure failure) {
  switch (failure) {
    case DosFailure::FileNotFound: return "File not found";
    case DosFailure::InputPastEnd: return "Input past end of file";
    case DosFailure::FileAlreadyExists: return "File already exists";
    case DosFailure::PathNotFound: return "Path not found";
    case DosFailure::AccessError: return "Path/File access error";
    case DosFailure::PermissionDenied: return "Permission denied";
    case DosFailure::BadFileName: return "Bad file name";
    case DosFailure::RenameAcrossDisks: return "Rename across disks";
    case DosFailure::FileAlreadyOpen: return "File already open";
    case DosFailure::DiskFull: return "Disk full";
    case DosFailure::DiskNotReady: return "Disk not ready";
    case DosFailure::Overflow: return "Overflow";
    case DosFailure::LineTooLong: return "Line longer than 32766 characters";
    case DosFailure::EntryTooLong: return "Entry longer than 32766 characters";
    case DosFailure::FieldTooLong: return "Field longer than 32766 characters";
    case DosFailure::DataAfterCtrlZ: return "Data follows a Ctrl-Z";
    case DosFailure::SeveralHostNames: return "File has several host names";
    case DosFailure::ListingKeepsChanging: return "Listing keeps changing";
    case DosFailure::Interrupted: return "Interrupted";
  }
  // Reached only by a value outside the enumeration; the switch has no default and names every
  // enumerator.
  return "Unknown failure";
}

// what() holds the fixed message alone; the location appears only through describe().
DosError::DosError(DosFailure failure, std::string where)
    : std::runtime_error(std::string(failure_message(failure))),
      failure_(failure),
      where_(std::move(where)) {}

DosError DosError::after_effect(DosFailure failure, std::string where) {
  DosError error(failure, std::move(where));
  error.after_effect_ = true;
  return error;
}

// The first location wins, so an outer layer can call this on any error without hiding the place
// recorded nearer the failure.
DosError DosError::located(const std::string& where) const {
  if (!where_.empty()) return *this;
  return relocated(where);
}

DosError DosError::relocated(const std::string& where) const {
  DosError copy(*this);
  copy.where_ = where;
  return copy;
}

DosError DosError::with_reason(std::string reason) const {
  DosError copy(*this);
  if (copy.reason_.empty()) copy.reason_ = std::move(reason);
  return copy;
}

// The leading space lets the result be appended straight to describe(), with or without a reason.
std::string DosError::reason_words() const {
  return reason_.empty() ? std::string() : " (" + reason_ + ")";
}

std::string DosError::describe() const {
  std::string text(failure_message(failure_));
  if (!where_.empty()) text += ": " + where_;
  return text;
}

}  // namespace listomat

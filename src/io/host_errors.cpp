/*
 * Turns a host errno into a DosFailure and throws it as a DosError. Each thrower classifies
 * through failure_for, and the variants given a host path attach the text from host_reason.
 */
#include "io/host_errors.h"

#include <cstring>

namespace listomat {

DosFailure failure_for(int error, bool final_component) {
  switch (error) {
    case ENOENT: return final_component ? DosFailure::FileNotFound : DosFailure::PathNotFound;
    case ENOTDIR: return DosFailure::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP: return DosFailure::AccessError;
    case ENOSPC:
    case EDQUOT: return DosFailure::DiskFull;
    case EEXIST:
    case ENOTEMPTY: return DosFailure::FileAlreadyExists;
    case EXDEV: return DosFailure::RenameAcrossDisks;
    case EIO:
    case ENXIO:
    case ENODEV: return DosFailure::DiskNotReady;
    case EBUSY:
    case ETXTBSY:
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so a label for EAGAIN as well would not
    // compile.
    case EWOULDBLOCK: return DosFailure::PermissionDenied;
    case ENAMETOOLONG: return DosFailure::BadFileName;
    default: return DosFailure::AccessError;
  }
}

void fail_with(int error, bool final_component) {
  throw DosError(failure_for(error, final_component));
}

// final_component keeps its default here, so ENOENT gives FileNotFound.
void fail_after_effect(int error) { throw DosError::after_effect(failure_for(error)); }

std::string host_reason(int error, const std::string& host_path) {
  std::string words = std::strerror(error);
  // A plain ASCII test, independent of the locale: 'I' - 'A' + 'a' gives 'i', and an empty text is
  // left alone.
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words + ": " + host_path;
}

void fail_with(int error, const std::string& host_path, bool final_component) {
  throw DosError(failure_for(error, final_component)).with_reason(host_reason(error, host_path));
}

void fail_after_effect(int error, const std::string& host_path) {
  throw DosError::after_effect(failure_for(error)).with_reason(host_reason(error, host_path));
}

}  // namespace listomat

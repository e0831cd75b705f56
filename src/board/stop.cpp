/*
 * Gives each kind of stop its tone, name, printed lines and exit status. Four separate switches
 * read the same kind, so a new StopKind needs a case in each of them. Without one it falls to the
 * answer after the switch: 100 Hz for 25 ticks, the bare name, no lines, or the general failure
 * status. Nothing here prints or changes the stop, so the driver may ask in any order.
 */
#include "board/stop.h"

#include "board/exit_status.h"

namespace listomat {

// At 18.2 ticks a second, 25 ticks sound for about 1.4 seconds and 20 for about 1.1.
StopTone Stop::tone() const {
  switch (kind_) {
    case StopKind::NoConfiguration:
    case StopKind::MissingConfiguration: return {75, 20};
    case StopKind::BackupExists: return {100, 25};
    case StopKind::MissingInformation: return {75, 25};
    case StopKind::MergeFailed: return {125, 25};
    case StopKind::TooManyFiles: return {100, 25};
    case StopKind::CdromListing: return {130, 25};
    case StopKind::NoAreaFile: return {75, 25};
  }
  return {100, 25};
}

std::string Stop::name() const {
  switch (kind_) {
    case StopKind::NoConfiguration: return "no-configuration stop";
    case StopKind::MissingConfiguration: return "missing-configuration stop";
    case StopKind::BackupExists: return "backup-exists stop";
    case StopKind::MissingInformation: return "missing-information stop";
    case StopKind::MergeFailed: return "merge-failed stop";
    case StopKind::TooManyFiles: return "too-many-files stop";
    case StopKind::CdromListing: return "CD-ROM-listing stop";
    case StopKind::NoAreaFile: return "no-area-file stop";
  }
  return "stop";
}

std::vector<std::string> Stop::lines() const {
  const std::string indent(15, ' ');
  switch (kind_) {
    case StopKind::NoConfiguration:
    case StopKind::MissingConfiguration:
      return {"Missing Configuration file!", "", "Please read LISTOMAT.DOC!"};
    case StopKind::BackupExists:
      // Both texts are 52 characters long, so after the 15 spaces they end at column 67 of 80.
      return {"", indent + "FILE_LST.OLD EXIST! You must remove all FILE_LST.OLD",
              indent + "before LISTOMAT will work or change your *.CFG file!"};
    case StopKind::MissingInformation:
      return {"Missing information file!", "", "Please read LISTOMAT.DOC!"};
    case StopKind::MergeFailed:
      return {"Merging has failed!", "", "Please contact the author for software support!"};
    case StopKind::TooManyFiles:
      return {"LISTOMAT is not able to handle over 700 files!"};
    case StopKind::CdromListing:
      // The digits go in just as the thrower gave them: "6" makes SFFILES.6.
      return {"Error in Configuration file! Unable to read SFFILES." + area_digits_, "",
              "Please read LISTOMAT.DOC!"};
    case StopKind::NoAreaFile:
      return {"There are no areas to work on.", "", "Please read LISTOMAT.DOC!"};
  }
  return {};
}

// A configuration file that is not there and an absent area file share kExitNoInput, so only the
// name or the lines tell these two apart.
int Stop::exit_status() const {
  switch (kind_) {
    case StopKind::NoConfiguration: return kExitUsage;
    case StopKind::MissingConfiguration: return kExitNoInput;
    case StopKind::BackupExists: return kExitBackupExists;
    case StopKind::MissingInformation: return kExitMissingInformation;
    case StopKind::MergeFailed: return kExitMergeFailed;
    case StopKind::TooManyFiles: return kExitTooManyFiles;
    case StopKind::CdromListing: return kExitCdromListing;
    case StopKind::NoAreaFile: return kExitNoInput;
  }
  return kExitFailure;
}

}  // namespace listomat

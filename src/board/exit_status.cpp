/*
 * Holds the table of exit statuses and lays it out as the usage text's list, so a row changed in
 * the table changes the help with it.
 */
#include "board/exit_status.h"

namespace listomat {

// The size 13 stands here and in the header, so both change with a row added or dropped; a row too
// few would leave a null meaning, which exit_status_lines() cannot turn into a string. One row
// speaks for the signals: 128 + 1 is SIGHUP, 128 + 2 Ctrl-C, 128 + 15 SIGTERM.
const ExitStatusMeaning kExitStatuses[13] = {
    {kExitNormal, "normal end"},
    {kExitHelpNotWritten,
     "the help or version text could not be written; of --report: something is reported"},
    {kExitUsage, "no configuration file named, or a bad command line"},
    {kExitBackupExists, "FILE_LST.OLD exists and the backup policy is NO"},
    {kExitMissingInformation,
     "the master header file is missing, the master list cannot be made, or it is one of the "
     "run's other files"},
    {kExitMergeFailed, "merging into the master list failed"},
    {kExitTooManyFiles, "a listing holds more entries than an area can take"},
    {kExitCdromListing, "a CD-ROM area's listing cannot be read"},
    {kExitNoInput, "the configuration file or the area file is missing"},
    {kExitOutputFailed,
     "the work is done, but the log or screen, or the new-files list, could not all be written"},
    {kExitBusy, "another run holds the board: try again later"},
    {kExitSignalBase + 1,
     "ended by SIGHUP (130 Ctrl-C, 143 SIGTERM); the area in progress was put back"},
    {kExitFailure, "any other failure (the failure report says which file)"},
};

std::string exit_status_lines() {
  std::string text = "Exit status:\n";
  for (const ExitStatusMeaning& e : kExitStatuses) {
    std::string number = std::to_string(e.status);
    number.resize(5, ' ');
    // Wrapped at 79 columns, further lines under the meaning's start.
    std::string line = "  " + number;
    // Two spaces and the five-column number make an indent of 7.
    const std::string indent(line.size(), ' ');
    std::string word;
    std::string rest = e.meaning;
    std::size_t start = 0;
    bool first = true;
    while (start < rest.size()) {
      std::size_t end = rest.find(' ', start);
      if (end == std::string::npos) end = rest.size();
      word = rest.substr(start, end - start);
      // The 1 is the space before the word: with 70 columns filled, a word of 8 still fits at 79
      // and one of 9 wraps. The first word is never wrapped, so the number does not stand alone on
      // its line.
      if (!first && line.size() + 1 + word.size() > 79) {
        text += line + "\n";
        line = indent + word;
      } else {
        line += (first ? "" : " ") + word;
      }
      first = false;
      start = end + 1;
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace listomat

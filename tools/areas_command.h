// The command listomat-areas, apart from main() so that it can be run in
// process: it reads the text description of the board's areas and writes the
// area file SFFAREA.DAT from it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace listomat::tools {

// Exit statuses of listomat-areas.
constexpr int kAreasWritten = 0;    // also after --help and --version
constexpr int kAreasRefused = 1;    // a bad description, or a file not read or written
constexpr int kAreasBadUsage = 2;   // a bad command line

// Runs the command on its arguments (without the program name). The usage
// text, the version and the closing count go to `out`; every complaint is one
// line on `err`. A refused description leaves the area file as it was.
int areas_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace listomat::tools

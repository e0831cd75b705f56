/*
 * Runs the listomat-areas command on given arguments and streams, so that it can be called in
 * process. The arguments are sorted into options and file names first; help and version are
 * answered before the names are counted. Then the description is read, parsed and turned into
 * bytes in memory, and only after that is the area file opened and written. Each failure leaves
 * through complain(), which writes one line and gives back the exit status.
 */
#include "areas_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "area_description.h"

#ifndef LISTOMAT_VERSION
#error "LISTOMAT_VERSION must name the program's version"
#endif

namespace listomat::tools {

namespace {

const char kUsage[] =
    "Usage: listomat-areas [--] AREAS.TXT SFFAREA.DAT\n"
    "       listomat-areas --help | --version\n"
    "\n"
    "Writes the area file SFFAREA.DAT (one 256-byte record per area) from\n"
    "AREAS.TXT, which names one area a line: the access word (-32768..32767)\n"
    "and the area's DOS directory ending with a backslash (at most 60\n"
    "characters), e.g. \"10 C:\\FILES\\UTIL\\\". Lines starting with '#' and\n"
    "blank lines are ignored; the first area line is area 1.\n"
    "\n"
    "Options:\n"
    "  -h, --help     this text\n"
    "  -V, --version  name and version\n"
    "\n"
    "Exit status:\n"
    "  0  the area file was written\n"
    "  1  a line of AREAS.TXT was refused (the area file is left as it was),\n"
    "     or a file could not be read or written\n"
    "  2  a bad command line\n";

// Hands the status back so that a caller can complain and return in one statement.
int complain(std::ostream& err, int status, const std::string& message) {
  err << "listomat-areas: " << message << "\n";
  return status;
}

}  // namespace

int areas_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool help = false, version = false, options_done = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (!options_done && a == "--") {
      // From here on every argument is a file name, even "--help"; a second "--" is one as well.
      options_done = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      if (a == "-h" || a == "--help") {
        help = true;
      } else if (a == "-V" || a == "--version") {
        version = true;
      } else {
        // Returns during the scan, before help or version is answered, so "--help --bogus" is
        // still a bad command line. A lone "-" never gets here: it counts as a file name.
        return complain(err, kAreasBadUsage, "unknown option '" + a + "' (see --help)");
      }
    } else {
      files.push_back(a);
    }
  }
  if (help) {
    out << kUsage;
    return kAreasWritten;
  }
  if (version) {
    out << "listomat-areas " LISTOMAT_VERSION "\n";
    return kAreasWritten;
  }
  if (files.size() != 2) {
    return complain(err, kAreasBadUsage,
                    "expected AREAS.TXT and SFFAREA.DAT, got " + std::to_string(files.size()) +
                        (files.size() == 1 ? " name" : " names") + " (see --help)");
  }
  const std::string& in_path = files[0];
  const std::string& out_path = files[1];

  std::ifstream in(in_path, std::ios::binary);
  if (!in) return complain(err, kAreasRefused, "cannot read " + in_path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return complain(err, kAreasRefused, "cannot read " + in_path);

  // The whole description is read and checked before the area file is opened,
  // so a refused line leaves the board's area file as it was.
  std::string bytes;
  std::size_t count = 0;
  try {
    const auto areas = parse_area_description(text.str());
    count = areas.size();
    bytes = area_file_bytes(areas);
  } catch (const DescriptionError& error) {
    return complain(err, kAreasRefused, in_path + " " + error.what());
  }

  // Opening empties an existing area file, so nothing of a longer old one stays behind the new
  // records.
  std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
  if (!file) {
    return complain(err, kAreasRefused, "cannot create " + out_path + ": " + std::strerror(errno));
  }
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because the stream buffers: a write error may show only when the last
  // bytes are flushed.
  file.close();
  if (!file) return complain(err, kAreasRefused, "cannot write " + out_path);
  out << "listomat-areas: " << count << (count == 1 ? " area" : " areas") << " written to "
      << out_path << "\n";
  return kAreasWritten;
}

}  // namespace listomat::tools

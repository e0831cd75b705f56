#include "run/command_line.h"

#include <stdexcept>

#include "board/exit_status.h"
#include "board/titles.h"
#include "io/ascii.h"

namespace listomat {

namespace {

std::pair<char, std::string> parse_drive(const std::string& text) {
  // "X=DIR" or "X:=DIR"
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 2 || (eq == 2 && text[1] != ':')) {
    throw std::invalid_argument("bad drive mapping '" + text + "' (write it as X=DIR)");
  }
  char letter = text[0];
  letter = ascii_upper(letter);
  if (letter < 'A' || letter > 'Z') {
    throw std::invalid_argument("bad drive letter '" + text.substr(0, eq) + "' (use A to Z)");
  }
  std::string dir = text.substr(eq + 1);
  if (dir.empty()) throw std::invalid_argument("drive " + std::string(1, letter) + ": has no directory");
  return {letter, dir};
}

// "full" or "summary".
bool summary_log(const std::string& detail) {
  if (detail == "full") return false;
  if (detail == "summary") return true;
  throw std::invalid_argument("--log takes full or summary, not '" + detail + "'");
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-d" || a == "--drive") {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs X=DIR");
      cl.drives.push_back(parse_drive(args[++i]));
    } else if (a.rfind("--drive=", 0) == 0) {
      cl.drives.push_back(parse_drive(a.substr(8)));
    } else if (a.size() > 2 && a.rfind("-d", 0) == 0 && a[1] == 'd') {
      cl.drives.push_back(parse_drive(a.substr(2)));
    } else if (a == "-q" || a == "--quiet") {
      cl.quiet = true;
    } else if (a == "--log") {
      if (i + 1 >= args.size()) throw std::invalid_argument("--log needs full or summary");
      cl.summary = summary_log(args[++i]);
    } else if (a.rfind("--log=", 0) == 0) {
      cl.summary = summary_log(a.substr(6));
    } else if (a == "-h" || a == "--help") {
      cl.help = true;
    } else if (a == "-V" || a == "--version") {
      cl.version = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw std::invalid_argument("unknown option '" + a + "'");
    } else {
      break;
    }
  }
  for (; i < args.size(); ++i) {
    if (!cl.tail.empty()) cl.tail += ' ';
    cl.tail += args[i];
  }
  for (std::size_t a = 0; a < cl.drives.size(); ++a) {
    for (std::size_t b = a + 1; b < cl.drives.size(); ++b) {
      if (cl.drives[a].first == cl.drives[b].first) {
        throw std::invalid_argument("drive " + std::string(1, cl.drives[a].first) +
                                    ": is mapped twice");
      }
    }
  }
  return cl;
}

std::string usage_text() {
  return R"(Usage: listomat [-d X=DIR]... [-q] [--log=full|summary] [--] CONFIG

Re-sorts the file listing (SFFILES.BBS) of every file area named in the
board's area file SFFAREA.DAT, builds the master list of all files, and
copies the ready-made listings of CD-ROM areas into it.

CONFIG names the configuration file, relative to the DOS current directory.

Options:
  -d, --drive X=DIR  DOS drive X: is the host directory DIR (also X:=DIR);
                     may be given for several drives. Without any, drive C:
                     is the current directory.
  -q, --quiet        no bell and no tones
      --log=summary  a log of only its first and last lines, every warning
                     and error, and the area a stop or failure came in;
                     --log=full (the default) logs every line
  -h, --help         this text
  -V, --version      name, version and licence

The DOS current directory is where the host's current directory lies inside
a mapped drive (the deepest mapping that holds it), e.g. C=/srv/bbs and
/srv/bbs/UTIL give C:\UTIL; outside every drive, the root of the lowest
mapped drive letter. DOS names are found on the host case-insensitively;
host names that are not 8.3 names cannot be reached. A drive whose DIR is
not there (a CD-ROM not mounted) has nothing on it.

)" + exit_status_lines();
}

std::string version_text() {
  return std::string("listomat (LISTOMAT) ") + kVersionNumber + R"(
Copyright (C) 2026 The LISTOMAT developers
License MIT: <https://opensource.org/licenses/MIT>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace listomat

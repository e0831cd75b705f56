/*
 * Turns the program's words into a CommandLine and holds the help and version texts.
 * parse_command_line walks the words once, left to right: options set fields through small
 * parsers, and from the first word that is no option the rest is joined into the tail. Only after
 * that walk are combinations of options checked, so the order they were given in does not matter.
 * The parsing reads and writes nothing outside its arguments and result; a bad word or combination
 * leaves as std::invalid_argument, and the caller then gets no CommandLine at all.
 */
#include "run/command_line.h"

#include <charconv>
#include <stdexcept>

#include "board/exit_status.h"
#include "board/titles.h"
#include "io/ascii.h"

namespace listomat {

namespace {

// Splits at the first '=', so the directory may itself contain one. "c:=/srv/bbs" has its '=' at 2
// with a colon before it, and gives {'C', "/srv/bbs"}. Whether the directory exists is not looked
// at here.
std::pair<char, std::string> parse_drive(const std::string& text) {
  // "X=DIR" or "X:=DIR"
  std::size_t eq = text.find('=');
  // The '=' may stand only at 1, or at 2 after a colon. "=/x" has no letter, and "CD=/x" has its
  // '=' at 2 but a 'D' where the colon belongs, so both are refused.
  if (eq == std::string::npos || eq == 0 || eq > 2 || (eq == 2 && text[1] != ':')) {
    throw std::invalid_argument("bad drive mapping '" + text + "' (write it as X=DIR)");
  }
  char letter = text[0];
  // Folding the case here lets the check for drives mapped twice compare letters directly.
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

// "plain", "json", or "off" (also empty), for a step that runs the report
// only when asked to.
void report_form(CommandLine& cl, const std::string& form) {
  if (form == "plain") {
    cl.report = ReportForm::Plain;
  } else if (form == "json") {
    cl.report = ReportForm::Json;
  } else if (form == "off" || form.empty()) {
    // An empty form counts as off, so "--report=" runs no report, while a bare "--report" never
    // comes here and means plain.
    cl.report_off = true;
  } else {
    throw std::invalid_argument("--report takes plain, json or off, not '" + form + "'");
  }
}

// The night's threads: a whole number from 1 to kMostThreads.
int thread_count(const std::string& value) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [last, error] = std::from_chars(value.data(), end, n);
  // from_chars stops at the first character that is no digit, so "4x" parses as 4 and is caught by
  // last != end. An empty value or one too large for int sets error, and "-3" parses but falls
  // below 1.
  if (error != std::errc() || last != end || n < 1 || n > kMostThreads) {
    throw std::invalid_argument("--threads takes a whole number from 1 to " +
                                std::to_string(kMostThreads) + ", not '" + value + "'");
  }
  return n;
}

// The value of "--name=VALUE", or of "--name VALUE" from the next word.
bool option_value(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                  std::string& value) {
  const std::string& a = args[i];
  // The '=' is part of the prefix compared, so a longer option that merely starts with this name
  // does not match.
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (a != name) return false;
  if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
  // Moves the caller's index onto the value, so that its loop steps past both words. The next word
  // is taken whatever it looks like, even with a leading '-'. When the option does not match, i
  // and value stay as they were.
  value = args[++i];
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Steps over the "--" itself, so that it does not become part of the tail.
      ++i;
      break;
    }
    if (a == "-d" || a == "--drive") {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs X=DIR");
      cl.drives.push_back(parse_drive(args[++i]));
    } else if (a.rfind("--drive=", 0) == 0) {
      cl.drives.push_back(parse_drive(a.substr(8)));
    } else if (a.size() > 2 && a.rfind("-d", 0) == 0 && a[1] == 'd') {
      // The letter and directory follow "-d" in the same word, as in "-dC=/srv/bbs".
      cl.drives.push_back(parse_drive(a.substr(2)));
    } else if (a == "-q" || a == "--quiet") {
      cl.quiet = true;
    } else if (a == "-n" || a == "--check") {
      cl.check = true;
    } else if (a == "--report") {
      // The bare form takes no value from the next word: in "--report json", json starts the tail.
      // Another form has to be joined on with '='.
      cl.report = ReportForm::Plain;
    } else if (a.rfind("--report=", 0) == 0) {
      report_form(cl, a.substr(9));
    } else if (option_value(args, i, "--new-files", cl.new_files) ||
               option_value(args, i, "--ignore", cl.ignore_list)) {
    } else if (std::string threads; option_value(args, i, "--threads", threads)) {
      // thread_count refuses 0, so a 0 in cl.threads still means that no number was given.
      cl.threads = thread_count(threads);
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
      // A lone "-" is too short for this branch and starts the tail instead.
      throw std::invalid_argument("unknown option '" + a + "'");
    } else {
      // Leaves i on this word, so the loop below picks it up as the first of the tail.
      break;
    }
  }
  // No word is read as an option any more: "-q LISTO.CFG -n" sets quiet and gives the tail
  // "LISTO.CFG -n", with check still false.
  for (; i < args.size(); ++i) {
    if (!cl.tail.empty()) cl.tail += ' ';
    cl.tail += args[i];
  }
  if (cl.check && cl.report) throw std::invalid_argument("--check and --report go one at a time");
  // "--report=off" also satisfies this, so a caller that switches the report off can leave its
  // --ignore in place.
  if (!cl.ignore_list.empty() && !cl.report && !cl.report_off) {
    throw std::invalid_argument("--ignore is for --report");
  }
  if (cl.threads != 0 && (cl.report || cl.report_off)) {
    throw std::invalid_argument("--threads is for a night or a check");
  }
  if (cl.check && !cl.new_files.empty()) {
    throw std::invalid_argument("--new-files is for a night or --report: a check writes nothing");
  }
  // Compares each pair of mappings once. "-d c=/a -d C:=/b" is refused, since both letters are
  // stored as 'C'.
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

// The exit status lines are appended from their own function, but the thread range "1 to 32" is
// literal text and does not follow kMostThreads: a change there needs one here too.
std::string usage_text() {
  return R"(Usage: listomat [-d X=DIR]... [-q] [-n] [--log=full|summary] [--] CONFIG
       listomat [-d X=DIR]... --report[=plain|json] [--ignore=FILE] [--] CONFIG

Re-sorts the file listing (SFFILES.BBS) of every file area named in the
board's area file SFFAREA.DAT, builds the master list of all files, and
copies the ready-made listings of CD-ROM areas into it.

CONFIG names the configuration file, relative to the DOS current directory.

Options:
  -d, --drive X=DIR  DOS drive X: is the host directory DIR (also X:=DIR);
                     may be given for several drives. Without any, drive C:
                     is the current directory.
  -q, --quiet        no bell and no tones
  -n, --check        try the board: read everything a night would read and
                     report each problem that would stop or fail the night,
                     and each warning; write, move and remove nothing. Exit
                     status 0 when nothing would stop or fail the night,
                     else the one the night would end with
      --report[=plain|json]
                     report what the board really holds: each area's
                     entries whose file is missing, files no entry names,
                     names listed twice or in several areas, files the
                     board cannot reach; then the totals. Changes nothing
                     but the new-files list. Exit status 0 when nothing is
                     out of place, 1 when something is reported; json: one
                     JSON object a line. --report=off does nothing
      --ignore=FILE  the report leaves out the files FILE names, one name
                     or pattern (*.DIZ) a line
      --new-files=PATH  write the entries new since the last night to the
                     DOS path PATH, area by area: a night gathers them
                     before it sorts, a report from the board as it is
      --threads=N    the threads a night sorts areas ahead and makes its
                     flushes on, 1 to 32; by default 16 for a board on a
                     disk, where flushes made together cost one, and 4 on
                     tmpfs, where only the processors count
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
  // Starting from a std::string makes each '+' a string concatenation.
  return std::string("listomat (LISTOMAT) ") + kVersionNumber + R"(
Copyright (C) 2026 The LISTOMAT developers
License MIT: <https://opensource.org/licenses/MIT>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace listomat

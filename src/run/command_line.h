// The command line: drive mappings, quiet, the log's detail, a check or a
// report of the board instead of a night, the new-files list, the night's
// threads, help and version, and the words that name the configuration file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/report_lines.h"

namespace listomat {

// The most threads a night may be given.
constexpr int kMostThreads = 32;

struct CommandLine {
  std::vector<std::pair<char, std::string>> drives;  // letter (upper case), host directory
  bool quiet = false;
  bool summary = false;  // --log=summary: only what the operator must read
  bool check = false;    // --check: read what a night would, change nothing
  // --report: what the board really holds, in plain or as JSON Lines;
  // --report=off asks for nothing at all.
  std::optional<ReportForm> report;
  bool report_off = false;
  std::string new_files;    // --new-files=PATH: the list of the entries new since the last night
  std::string ignore_list;  // --ignore=FILE: names the report leaves out
  int threads = 0;          // --threads=N: the threads a night works on; 0: as measured best
  bool help = false;
  bool version = false;
  std::string tail;  // the words after the options, joined by single spaces
};

// Parses argv[1..]; throws std::invalid_argument with a one-line message for a
// bad option or drive mapping.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string usage_text();
// The --version text: name and version, copyright, licence, warranty.
std::string version_text();

}  // namespace listomat

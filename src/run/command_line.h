// The command line: drive mappings, quiet, the log's detail, help and
// version, and the words that name the configuration file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace listomat {

struct CommandLine {
  std::vector<std::pair<char, std::string>> drives;  // letter (upper case), host directory
  bool quiet = false;
  bool summary = false;  // --log=summary: only what the operator must read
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

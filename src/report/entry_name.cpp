#include "report/entry_name.h"

#include <algorithm>

#include "io/dos_error.h"
#include "io/dos_path.h"

namespace listomat {

namespace {

bool ends_word(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool names_something(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         code >= 128;
}

}  // namespace

std::optional<std::string> entry_file_name(std::string_view line) {
  if (line.empty() || ends_word(line.front())) return std::nullopt;
  std::size_t end = 0;
  while (end < line.size() && !ends_word(line[end])) ++end;
  std::string name;
  try {
    name = dos_8_3_form(line.substr(0, end));
  } catch (const DosError&) {
    return std::nullopt;
  }
  // What the 8.3 form keeps is what counts: a divider cut to eight dashes
  // has lost the letter it ended in.
  if (std::none_of(name.begin(), name.end(), names_something)) return std::nullopt;
  return name;
}

}  // namespace listomat

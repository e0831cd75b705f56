// Fuzz target for the entry-name reader of the report. Any listing line
// names no file, or an upper-case 8.3 name that is its own 8.3 form and
// holds a letter, a digit or a code page character; a line that starts
// with a space or a control character names none. Only the first word
// counts: what follows a space makes no difference, nor the case of the
// letters a to z.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/dos_path.h"
#include "report/entry_name.h"

namespace {

std::optional<std::string> name_of(std::string_view line) {
  try {
    return listomat::entry_file_name(line);
  } catch (...) {
    FUZZ_CHECK(false, "reading an entry's name throws nothing");
  }
  return std::nullopt;
}

bool names_something(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 128;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(bytes), size);
  const std::optional<std::string> name = name_of(line);
  if (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') {
    FUZZ_CHECK(!name, "a line starting with a space or a control character names no file");
  }
  if (name) {
    FUZZ_CHECK(listomat::is_valid_8_3(*name), "a name is a valid 8.3 name");
    for (char c : *name) FUZZ_CHECK(!(c >= 'a' && c <= 'z'), "a name is in upper case");
    FUZZ_CHECK(listomat::dos_8_3_form(*name) == *name, "a name is its own 8.3 form");
    bool something = false;
    for (char c : *name) something |= names_something(c);
    FUZZ_CHECK(something, "a name holds a letter, a digit or a code page character");
    FUZZ_CHECK(name_of(*name) == name, "a name read again is the same name");
  }
  FUZZ_CHECK(name_of(std::string(line) + " DESCRIPTION 123") == name,
             "what follows the first word makes no difference");
  std::string lower(line);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  FUZZ_CHECK(name_of(lower) == name, "the case of letters a to z makes no difference");
  return 0;
}

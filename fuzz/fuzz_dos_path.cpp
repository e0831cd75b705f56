// Fuzz target for path normalisation, against a current drive C whose current
// directory is \BBS\UTIL. Any text either fails as a bad file name or as a
// path not found (".." at a drive's root), or gives a path on the right drive
// made of valid upper-case 8.3 names with no "." or ".." left, which
// normalises to itself again and whose ".." is its parent directory. Upper
// and lower case read as the same path.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/dos_error.h"
#include "io/dos_path.h"

namespace {

using listomat::DosCwd;
using listomat::DosError;
using listomat::DosFailure;

struct Outcome {
  bool normalised = false;
  std::string path;
  DosFailure failure{};
};

Outcome normalise(std::string_view text, const DosCwd& cwd) {
  Outcome outcome;
  try {
    outcome.path = listomat::normalise_dos_path(text, cwd);
    outcome.normalised = true;
  } catch (const DosError& e) {
    FUZZ_CHECK(e.failure() == DosFailure::BadFileName || e.failure() == DosFailure::PathNotFound,
               "a path fails only as Bad file name or Path not found");
    outcome.failure = e.failure();
  } catch (...) {
    FUZZ_CHECK(false, "normalising a path throws nothing but DosError");
  }
  return outcome;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void check_result(std::string_view text, const std::string& result, const DosCwd& cwd) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const bool drive_given = trimmed.size() >= 2 && trimmed[1] == ':';
  FUZZ_CHECK(!drive_given || is_letter(trimmed[0]), "a drive that is not a letter is a bad file name");
  const char drive = drive_given ? upper(trimmed[0]) : cwd.drive;

  FUZZ_CHECK(result.size() >= 3 && result[0] == drive && result[1] == ':' && result[2] == '\\',
             "the result starts with the input's drive, or the current one, then :\\");
  for (char c : result) {
    FUZZ_CHECK(!(c >= 'a' && c <= 'z'), "the result holds no lower-case letter");
  }
  FUZZ_CHECK(result.find("\\..\\") == std::string::npos && result.find("\\.\\") == std::string::npos,
             "no . or .. component is left");
  // Every component after "D:\" is a valid 8.3 name; the root alone has none.
  if (result.size() > 3) {
    std::size_t start = 3;
    while (true) {
      const std::size_t end = result.find('\\', start);
      const std::string_view component =
          std::string_view(result).substr(start, end == std::string::npos ? end : end - start);
      FUZZ_CHECK(component != "." && component != "..", "no . or .. component is left");
      FUZZ_CHECK(listomat::is_valid_8_3(component), "every component is a valid 8.3 name");
      const std::size_t dot = component.find('.');
      const std::size_t name_length = dot == std::string_view::npos ? component.size() : dot;
      const std::size_t extension_length = dot == std::string_view::npos ? 0 : component.size() - dot - 1;
      FUZZ_CHECK(name_length >= 1 && name_length <= 8 && extension_length <= 3 &&
                     (dot == std::string_view::npos || extension_length >= 1),
                 "every component has a name of 1 to 8 characters and an extension of 1 to 3");
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  const Outcome again = normalise(result, cwd);
  FUZZ_CHECK(again.normalised && again.path == result, "a normalised path normalises to itself");

  // ".." goes up one directory and never leaves the drive.
  const Outcome up = normalise(result + "\\..", cwd);
  if (result.size() == 3) {
    FUZZ_CHECK(!up.normalised && up.failure == DosFailure::PathNotFound,
               ".. at a drive's root is Path not found");
  } else {
    const std::size_t last = result.rfind('\\');
    const std::string parent = last == 2 ? result.substr(0, 3) : result.substr(0, last);
    FUZZ_CHECK(up.normalised && up.path == parent, ".. goes up one directory");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  DosCwd cwd;
  cwd.drive = 'C';
  cwd.dirs['C'] = "\\BBS\\UTIL";

  const Outcome outcome = normalise(text, cwd);
  if (outcome.normalised) {
    check_result(text, outcome.path, cwd);
  } else if (outcome.failure == DosFailure::PathNotFound) {
    FUZZ_CHECK(text.find("..") != std::string_view::npos,
               "only a .. component can lead to Path not found");
  }

  std::string lower(text);
  std::string upper_case(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (char& c : upper_case) c = upper(c);
  for (const std::string* variant : {&lower, &upper_case}) {
    const Outcome other = normalise(*variant, cwd);
    FUZZ_CHECK(other.normalised == outcome.normalised &&
                   (outcome.normalised ? other.path == outcome.path : other.failure == outcome.failure),
               "the case of letters a to z makes no difference to a path");
  }
  return 0;
}

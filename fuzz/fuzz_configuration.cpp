// Fuzz target for the configuration reader. Any bytes either give a record or
// fail with "Input past end of file" or "Overflow"; the same bytes always give
// the same outcome; and a file whose line ends are LF alone reads exactly as
// its CR LF twin, since an LF ends a field as a CR LF does.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/dos_error.h"
#include "run/configuration.h"

namespace {

using listomat::Configuration;
using listomat::DosError;
using listomat::DosFailure;

struct Outcome {
  bool parsed = false;
  Configuration config;
  DosFailure failure{};
  std::string where;
};

Outcome parse(std::string_view data) {
  Outcome outcome;
  try {
    outcome.config = listomat::parse_configuration(data);
    outcome.parsed = true;
  } catch (const DosError& e) {
    FUZZ_CHECK(e.failure() == DosFailure::InputPastEnd || e.failure() == DosFailure::Overflow,
               "the configuration reader fails only with Input past end of file or Overflow");
    outcome.failure = e.failure();
    outcome.where = e.where();
  } catch (...) {
    FUZZ_CHECK(false, "the configuration reader throws nothing but DosError");
  }
  return outcome;
}

// Every line end, a CR with the LF after it or a CR alone, as one LF. (Only
// replacing CR LF pairs would turn a lone CR followed by a CR LF into a new
// CR LF pair, which is one line end where the original held two.)
std::string lf_only(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r') {
      out += '\n';
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      out += data[i];
    }
  }
  return out;
}

// A NUL between a CR and its LF keeps the LF from being consumed with the CR,
// but a quoted item drops the NUL and keeps CR LF; the twin of such a file
// would differ in the item. The twin check runs on the bytes without NULs
// right after a CR, so both sides agree on which LF belongs to which CR.
std::string without_nul_after_cr(std::string_view data) {
  std::string out;
  for (char c : data) {
    if (c == '\0' && !out.empty() && out.back() == '\r') continue;
    out += c;
  }
  return out;
}

bool same_number(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// `twin_side` is the twin's record; text items of the original are compared
// after the same line-end rewriting, since a quoted item keeps its line ends.
bool same_record(const Configuration& original, const Configuration& twin_side, bool rewrite) {
  auto text = [&](const std::string& a, const std::string& b) {
    return (rewrite ? lf_only(a) : a) == b;
  };
  return text(original.reserved_text_1, twin_side.reserved_text_1) &&
         text(original.reserved_text_2, twin_side.reserved_text_2) &&
         original.reserved_number == twin_side.reserved_number &&
         text(original.data_directory, twin_side.data_directory) &&
         same_number(original.skip_level, twin_side.skip_level) &&
         same_number(original.first_cdrom_area, twin_side.first_cdrom_area) &&
         same_number(original.last_cdrom_area, twin_side.last_cdrom_area) &&
         text(original.cdrom_directory, twin_side.cdrom_directory) &&
         same_number(original.header_line_count, twin_side.header_line_count) &&
         text(original.master_header_file, twin_side.master_header_file) &&
         text(original.master_list_path, twin_side.master_list_path) &&
         text(original.backup_policy, twin_side.backup_policy);
}

bool same_outcome(const Outcome& a, const Outcome& b, bool rewrite) {
  if (a.parsed != b.parsed) return false;
  if (!a.parsed) return a.failure == b.failure && a.where == b.where;
  return same_record(a.config, b.config, rewrite);
}

void check_record(const Configuration& config) {
  FUZZ_CHECK(std::isfinite(config.skip_level) && std::isfinite(config.first_cdrom_area) &&
                 std::isfinite(config.last_cdrom_area) && std::isfinite(config.header_line_count),
             "number items are finite (a number too large is Overflow)");
  for (const std::string* text :
       {&config.reserved_text_1, &config.reserved_text_2, &config.data_directory,
        &config.cdrom_directory, &config.master_header_file, &config.master_list_path,
        &config.backup_policy}) {
    FUZZ_CHECK(text->find('\0') == std::string::npos, "no NUL reaches a text item");
    FUZZ_CHECK(text->find('\x1a') == std::string::npos, "nothing after a Ctrl-Z is read");
  }
  const long lines = config.header_lines();
  const double count = config.header_line_count;
  FUZZ_CHECK(lines >= 0, "the header line count is never negative");
  if (count < 1) {
    FUZZ_CHECK(lines == 0, "a header line count below 1 means no header lines");
  } else if (count < 1e15) {
    FUZZ_CHECK(static_cast<double>(lines) <= count && static_cast<double>(lines) + 1 > count,
               "the header lines are the largest whole number not above item 9");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);

  const Outcome first = parse(data);
  const Outcome again = parse(data);
  FUZZ_CHECK(same_outcome(first, again, false), "parsing the same bytes twice gives the same outcome");
  if (first.parsed) check_record(first.config);

  const std::string base = without_nul_after_cr(data);
  const Outcome original = base == data ? first : parse(base);
  const Outcome twin = parse(lf_only(base));
  FUZZ_CHECK(same_outcome(original, twin, true),
             "the LF-only twin of a configuration reads as the CR LF file does");
  return 0;
}

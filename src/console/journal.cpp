/*
 * Tells whether a descriptor is the journal's stream, by comparing the device and inode in
 * JOURNAL_STREAM with those of the open file, and gives the prefix for a line's priority. Anything
 * malformed counts as not the journal.
 */
#include "console/journal.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace listomat {

namespace {

// A whole decimal number and nothing else; false when there is none or it
// does not fit.
bool decimal(std::string_view text, unsigned long long& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Stopping short of the end refuses trailing text, so "12a" fails although 12 was read.
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

bool is_journal_stream(int fd, const char* journal_stream) {
  if (journal_stream == nullptr) return false;
  const std::string_view text(journal_stream);
  // Splits at the first colon; a second one lands in the inode part and makes decimal refuse it.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (!decimal(text.substr(0, colon), device) || !decimal(text.substr(colon + 1), inode)) {
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Both numbers must match, because an inode number is unique only within its device.
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

bool is_journal_stream(int fd) { return is_journal_stream(fd, std::getenv("JOURNAL_STREAM")); }

std::string_view journal_prefix(LinePriority priority) {
  switch (priority) {
    case LinePriority::Error: return "<3>";
    case LinePriority::Warning: return "<4>";
    case LinePriority::Info: break;
  }
  return "<6>";
}

}  // namespace listomat

/*
 * Turns the operator's text into area records in two steps. parse_area_description() cuts the text
 * into lines, and parse_line() checks each one and either fills an AreaLine, skips it or throws
 * through bad_line(). area_file_bytes() then lays the areas out as fixed-length records without
 * checking them again, so it relies on the limits the parser has enforced.
 */
#include "area_description.h"

namespace listomat::tools {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void bad_line(std::size_t number, const std::string& why) {
  throw DescriptionError("line " + std::to_string(number) + ": " + why);
}

// One line, without its line end; false for a blank or comment line.
bool parse_line(std::string_view line, std::size_t number, AreaLine& area) {
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at == line.size() || line[at] == '#') return false;

  // The access word: an optional sign and decimal digits. Digits are taken
  // only while the value can still fit, so a long number cannot overflow.
  const std::size_t word_start = at;
  bool negative = false;
  // The sign is stepped over here but stays part of `word`, so a complaint shows the number as
  // typed.
  if (line[at] == '+' || line[at] == '-') negative = line[at++] == '-';
  long value = 0;
  std::size_t digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    // With twenty nines the value stops growing at 999999, already far out of range, while the
    // remaining digits are still consumed.
    if (value <= 100000) value = value * 10 + (line[at] - '0');
    ++at;
    ++digits;
  }
  const std::string word(line.substr(word_start, at - word_start));
  if (digits == 0 || (at < line.size() && !is_blank(line[at]))) {
    // Scans again from the start of the word so that the message quotes all of it: for "10x" the
    // digits ended before the x.
    std::size_t end = word_start;
    while (end < line.size() && !is_blank(line[end])) ++end;
    bad_line(number, "'" + std::string(line.substr(word_start, end - word_start)) +
                         "' is not an access word (a whole number)");
  }
  if (negative) value = -value;
  // Tested after the sign is applied, since -32768 fits and 32768 does not.
  if (value < INT16_MIN || value > INT16_MAX) {
    bad_line(number, "access word " + word + " is outside -32768..32767");
  }

  while (at < line.size() && is_blank(line[at])) ++at;
  const std::string_view directory = line.substr(at);
  if (directory.empty()) bad_line(number, "no directory after the access word");
  for (char c : directory) {
    if (is_blank(c)) bad_line(number, "more than an access word and a directory");
  }
  if (directory.back() != '\\') {
    bad_line(number, "directory " + std::string(directory) +
                         " does not end with a backslash (the listing name is joined to it)");
  }
  if (directory.size() > kMaxDirectory) {
    bad_line(number, "directory " + std::string(directory) + " has " +
                         std::to_string(directory.size()) + " characters; at most 60 fit");
  }
  area.access_word = static_cast<std::int16_t>(value);
  area.directory = std::string(directory);
  return true;
}

}  // namespace

std::vector<AreaLine> parse_area_description(std::string_view text) {
  std::vector<AreaLine> areas;
  std::size_t number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number matches the line in the operator's file.
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a line end; then the rest of the text is dropped, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    AreaLine area;
    if (parse_line(line, number, area)) areas.push_back(std::move(area));
  }
  return areas;
}

std::string area_file_bytes(const std::vector<AreaLine>& areas) {
  std::string bytes;
  bytes.reserve(areas.size() * kRecordLength);
  for (const AreaLine& area : areas) {
    std::string record(kRecordLength, '\0');
    const auto word = static_cast<std::uint16_t>(area.access_word);
    // Low byte first: 10 is stored as 0a 00, -1 as ff ff and -32768 as 00 80.
    record[0] = static_cast<char>(word & 0xff);
    record[1] = static_cast<char>(word >> 8);
    record[kDirectoryLengthOffset] = static_cast<char>(area.directory.size());
    // Replaces as many zeros as the directory has bytes, so the record keeps its length as long as
    // the directory is within kMaxDirectory.
    record.replace(kDirectoryOffset, area.directory.size(), area.directory);
    bytes += record;
  }
  return bytes;
}

}  // namespace listomat::tools

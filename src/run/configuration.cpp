#include "run/configuration.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/ascii.h"
#include "io/channels.h"
#include "io/dos_error.h"
#include "io/number_text.h"

namespace listomat {

namespace {

// Twelve fields of at most a line's length each, with their ends: no
// configuration needs more of its file, and no file can make the run hold more.
constexpr std::size_t kMaxFieldBytes = kMaxLineLength + 3;
constexpr std::size_t kMaxConfigurationBytes = 12 * kMaxFieldBytes + 1;

// The smallest magnitude that no longer rounds to a finite single-precision
// number: halfway between the largest float and 2^128.
constexpr double kFloatOverflow = 0x1.ffffffp127;

double checked_float(double value) {
  if (!(std::fabs(value) < kFloatOverflow)) throw DosError(DosFailure::Overflow);
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}


// "&H1F" and "&O17": the digits after the prefix in base 16 or 8.
double based_value(std::string_view digits, int base) {
  double value = 0;
  for (char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) break;
    value = checked_float(value * base + d);
  }
  return value;
}

// Sign, digits, point, digits, exponent (E or D): the longest such start of
// the text, read as a decimal number.
double decimal_value(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view int_digits = text.substr(int_start, i - int_start);
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t frac_start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    frac_digits = text.substr(frac_start, i - frac_start);
  }
  if (int_digits.empty() && frac_digits.empty()) return 0;

  // The exponent belongs to the number only when at least one digit follows.
  long exponent = 0;
  if (i < text.size() && (ascii_upper(text[i]) == 'E' || ascii_upper(text[i]) == 'D')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    if (j < text.size() && is_digit(text[j])) {
      for (; j < text.size() && is_digit(text[j]); ++j) {
        // Saturate: anything this far out is Overflow or zero anyway.
        if (exponent < 1000000000L) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exponent_negative) exponent = -exponent;
    }
  }

  // The decimal order of the first significant digit decides Overflow or
  // zero before the digits are converted, so no conversion ever goes out of range.
  long order = 0;
  const std::size_t first_int = int_digits.find_first_not_of('0');
  if (first_int != std::string_view::npos) {
    order = static_cast<long>(int_digits.size() - first_int) - 1 + exponent;
  } else {
    const std::size_t first_frac = frac_digits.find_first_not_of('0');
    if (first_frac == std::string_view::npos) return 0;
    order = -static_cast<long>(first_frac) - 1 + exponent;
  }
  if (order >= 39) throw DosError(DosFailure::Overflow);
  if (order < -330) return 0;

  std::string number(int_digits.empty() ? "0" : int_digits);
  if (!frac_digits.empty()) {
    number += '.';
    number += frac_digits;
  }
  number += 'e';
  number += std::to_string(exponent);
  // Read in the C locale whatever the operator's is: the point is a point.
  // (The library's from_chars would do the same, but it needs the maths
  // library, and loading that costs every run more than all its uses.)
  static const locale_t c_numbers = ::newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  double value = ::strtod_l(number.c_str(), nullptr, c_numbers);
  if (!(std::fabs(value) >= 0x1p-1022)) value = 0;  // below the smallest normal double
  return checked_float(negative ? -value : value);
}

// Reads the configuration's free-format fields one after another. A field
// ends at a comma or at a line end: CR (with one LF after it) or LF alone,
// so a file edited with LF line ends reads as its CR LF twin does.
class FieldReader {
 public:
  explicit FieldReader(std::string_view data) : data_(data.substr(0, data.find(kCtrlZ))) {}

  bool at_end() const { return pos_ >= data_.size(); }

  std::string text_item() {
    start_ = pos_;
    skip_spaces();
    std::string item;
    if (!at_end() && data_[pos_] == '"') {
      // Quoted: everything up to the closing quote, commas and line ends
      // included; without a closing quote, the rest of the data.
      ++pos_;
      while (more() && data_[pos_] != '"') take(item);
      if (!at_end()) ++pos_;
      skip_spaces();
      end_field();
      return item;
    }
    while (more() && !ends_field(data_[pos_])) take(item);
    const std::size_t first = item.find_first_not_of(" \t");
    item.erase(0, first == std::string::npos ? item.size() : first);
    item.erase(item.find_last_not_of(' ') + 1);
    end_field();
    return item;
  }

  // A number item's field: up to a comma, space or line end.
  std::string number_field() {
    start_ = pos_;
    skip_spaces();
    const std::size_t start = pos_;
    while (more() && data_[pos_] != ' ' && !ends_field(data_[pos_])) ++pos_;
    std::string field(data_.substr(start, pos_ - start));
    skip_spaces();
    end_field();
    return field;
  }

 private:
  static bool ends_field(char c) { return c == ',' || c == '\r' || c == '\n'; }

  // Copies one byte into a text item; NUL bytes never reach an item.
  void take(std::string& item) {
    if (data_[pos_] != '\0') item += data_[pos_];
    ++pos_;
  }

  void skip_spaces() {
    while (more() && data_[pos_] == ' ') ++pos_;
  }

  // True while the field goes on; a field longer than a line may be is a
  // failure, as an over-long line is.
  bool more() const {
    if (at_end()) return false;
    if (pos_ - start_ > kMaxLineLength) throw DosError(DosFailure::FieldTooLong);
    return true;
  }

  // Consumes one comma, CR with the LF after it, or LF; anything else stays
  // for the next item.
  void end_field() {
    if (at_end()) return;
    const char c = data_[pos_];
    if (c == ',' || c == '\n') {
      ++pos_;
    } else if (c == '\r') {
      ++pos_;
      if (!at_end() && data_[pos_] == '\n') ++pos_;
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;  // where the current field began
};

// Item 3: rounded to the nearest whole number, halves to the even one.
std::int32_t whole_number(double value) {
  const double rounded = nearest_whole(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) throw DosError(DosFailure::Overflow);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

long Configuration::header_lines() const {
  if (!(header_line_count > 0)) return 0;
  // LONG_MAX + 1 is a power of two, so the comparison is exact.
  constexpr double kLongLimit = static_cast<double>(LONG_MAX / 2 + 1) * 2.0;
  const double count = std::floor(static_cast<double>(header_line_count));
  return count >= kLongLimit ? LONG_MAX : static_cast<long>(count);
}

double number_field_value(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  field.remove_prefix(i);
  if (field.size() >= 2 && field[0] == '&') {
    if (ascii_upper(field[1]) == 'H') return based_value(field.substr(2), 16);
    if (ascii_upper(field[1]) == 'O') return based_value(field.substr(2), 8);
  }
  return decimal_value(field);
}

Configuration parse_configuration(std::string_view data) {
  FieldReader reader(data);
  Configuration config;
  int item = 0;
  // Each item starts with a check for the end of the data: the last item may
  // stand without a line end, but an item cannot begin past the data.
  auto next = [&] {
    ++item;
    if (reader.at_end()) throw DosError(DosFailure::InputPastEnd);
  };
  auto text = [&] {
    next();
    return reader.text_item();
  };
  auto number = [&] {
    next();
    return number_field_value(reader.number_field());
  };
  auto single = [&] { return static_cast<float>(number()); };
  try {
    config.reserved_text_1 = text();
    config.reserved_text_2 = text();
    config.reserved_number = whole_number(number());
    config.data_directory = text();
    config.skip_level = single();
    config.first_cdrom_area = single();
    config.last_cdrom_area = single();
    config.cdrom_directory = text();
    config.header_line_count = single();
    config.master_header_file = text();
    config.master_list_path = text();
    config.backup_policy = text();
  } catch (const DosError& e) {
    throw e.located("configuration item " + std::to_string(item));
  }
  return config;
}

Configuration read_configuration(Channels& channels, std::string_view path) {
  try {
    channels.open(channel::kConfiguration, path, ChannelMode::Read);
  } catch (const DosError& error) {
    if (error.failure() != DosFailure::FileNotFound &&
        error.failure() != DosFailure::PathNotFound) {
      throw;
    }
    const DosCwd& cwd = channels.cwd();
    std::string hint;
    if (!cwd.outside_every_drive.empty()) {
      hint = "the current directory " + cwd.outside_every_drive + " lies outside every drive (" +
             cwd.drive_map + "), so the run looks in " + cwd.current_directory() +
             ", the root of drive " + std::string{cwd.drive, ':'};
    }
    throw Stop(StopKind::MissingConfiguration)
        .with_detail("The configuration file " + channels.normalise(path) + " is missing.")
        .with_hint(hint);
  }
  const std::string where = channels.path_of(channel::kConfiguration);
  std::string data;
  try {
    data = channels.read_rest(channel::kConfiguration, kMaxConfigurationBytes);
  } catch (...) {
    channels.discard(channel::kConfiguration);
    throw;
  }
  channels.close(channel::kConfiguration);
  try {
    return parse_configuration(data);
  } catch (const DosError& e) {
    throw DosError(e.failure(), e.where() + " of " + where);
  }
}

}  // namespace listomat

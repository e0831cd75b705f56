#include "io/number_text.h"

#include <cmath>
#include <cstdio>

namespace listomat {

std::string number_digits(double value) {
  // Area numbers are whole: print every digit, never an exponent, as long as
  // the value is held exactly.
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  // A fraction, or a whole number too large to print digit by digit, prints
  // as a single-precision value does: up to 7 significant digits.
  char text[32];
  std::snprintf(text, sizeof text, "%.7G", value);
  return text;
}

std::string number_text(double value) {
  // The sign position holds a space for zero and above; "-" comes with the digits.
  const std::string digits = number_digits(value);
  return (digits.front() == '-' ? "" : " ") + digits + " ";
}

std::string spaces(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

std::string tab_to(int column, int c) {
  // A tab to column 0 or below goes to column 1, the first one there is.
  const int target = (c < 1 ? 1 : c) - 1;  // as a column counted from 0
  if (column > target) return "\r\n" + spaces(target);
  return spaces(target - column);
}

}  // namespace listomat

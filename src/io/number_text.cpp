#include "io/number_text.h"

#include <cmath>
#include <cstdio>

namespace listomat {

double nearest_whole(double value) {
  // From 2^52 up every double is whole. Below it, adding and taking away 2^52
  // leaves no room for a fraction, so the addition itself rounds, to nearest
  // and halves to even. The sign goes back on for -0.4 and the like.
  constexpr double kNoFraction = 0x1p52;
  if (!(std::fabs(value) < kNoFraction)) return value;
  const double shift = std::copysign(kNoFraction, value);
  return std::copysign((value + shift) - shift, value);
}

std::string number_digits(double value) {
  // Area numbers are whole: print every digit, never an exponent, as long as
  // the value is held exactly.
  if (nearest_whole(value) == value && std::fabs(value) < 1e15) {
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

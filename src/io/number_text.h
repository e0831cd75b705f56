// Numbers and spacing inside printed lines: number text (" 5 " for area 5),
// runs of spaces, and the tab to a column.
#pragma once

#include <string>

namespace listomat {

// A space (or "-" for a negative number), the digits, one space. Whole
// numbers print without a decimal point; others with up to 7 significant digits.
std::string number_text(double value);

// The digits alone, as they stand in a CD-ROM listing's name ("7", "123").
std::string number_digits(double value);

// `value` rounded to the nearest whole number, halves to the even one, as the
// host's default rounding does; NaN and the infinities come back as they are.
double nearest_whole(double value);

std::string spaces(int n);

// The text that moves from `column` (0 at the start of a line) to column `c`
// (counted from 1): spaces, or a line end first when already past it.
std::string tab_to(int column, int c);

}  // namespace listomat

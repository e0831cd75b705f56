/*
 * Checks how numbers and column spacing are turned into text. Tables pair an input with its exact
 * expected string, so a missing or extra space fails, and a small message test shows how the
 * spaces around a number join the text beside it.
 */
#include "io/number_text.h"

#include <gtest/gtest.h>

namespace listomat {
namespace {

TEST(NumberText, SignPositionDigitsAndOneSpace) {
  struct Case {
    const char* name;
    double value;
    const char* text;
    const char* digits;
  };
  // The first character is a minus sign or a space, then come the digits and one space. The digits
  // column is the same text without that padding, but with the minus kept.
  const Case cases[] = {
      {"area 5", 5, " 5 ", "5"},
      {"zero", 0, " 0 ", "0"},
      {"negative", -3, "-3 ", "-3"},
      {"three digits", 123, " 123 ", "123"},
      {"large area number keeps every digit", 40000, " 40000 ", "40000"},
      {"fraction", 2.5, " 2.5 ", "2.5"},
      {"negative fraction", -0.25, "-0.25 ", "-0.25"},
      {"fraction cut to 7 significant digits", 1.0 / 3.0, " 0.3333333 ", "0.3333333"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.name;
    EXPECT_EQ(number_digits(c.value), c.digits) << c.name;
  }
}

TEST(NumberText, MessageReadsWithTheAreaNumber) {
  // Two spaces before SORTING are right: one ends the number's text, the other begins the literal.
  EXPECT_EQ("File Area:" + number_text(5) + " SORTING!", "File Area: 5  SORTING!");
}

TEST(Spacing, SpacesAndTabToColumn) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // tab_to takes the characters already on the line, then a target column counted from 1. From 10
  // to column 34 it needs 34 - 1 - 10 = 23 spaces; with 34 already written the column is passed,
  // so a line end and 33 spaces follow.
  const Case cases[] = {
      {"spaces(3)", spaces(3), "   "},
      {"spaces(0)", spaces(0), ""},
      {"spaces(-4)", spaces(-4), ""},
      {"tab 34 on a fresh line", tab_to(0, 34), std::string(33, ' ')},
      {"tab 34 from column 10", tab_to(10, 34), std::string(23, ' ')},
      {"tab 34 at column 33: already there", tab_to(33, 34), ""},
      {"tab 34 from column 34: line end first", tab_to(34, 34), "\r\n" + std::string(33, ' ')},
      {"tab 1 on a fresh line", tab_to(0, 1), ""},
      {"tab 1 past the start: line end", tab_to(5, 1), "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace listomat

/*
 * Drives a Screen model directly, with no terminal behind it, and compares its cells, attributes,
 * cursor and scroll count with expected values. The table tests start each case on a new Screen,
 * so nothing carries over from one case to the next. The window tests share a fixture that fills
 * each row with its own letter and then sets a window, so a row that moved or was overwritten
 * shows by its letter. The last test draws a whole title screen in order and checks where it
 * landed.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace listomat {
namespace {

// A text whose every character tells where in it it stands.
std::string numbered(std::size_t length) {
  std::string text;
  // The letters repeat after 26, so characters 26 apart look alike: index 80 gives 'C', as index 2
  // does.
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// Puts a recognisable row of `fill` on every screen row, as earlier output.
void fill_rows(Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    screen.locate(row, 1);
    // Row 1 holds 'a' and row 25 holds 'y'. The text is printed without a line end because ending
    // row 25 would scroll the whole screen and shift the letters.
    screen.print(std::string(Screen::kCols, static_cast<char>('a' + row - 1)), false);
  }
}

struct Position {
  int row;
  int column;
};

TEST(ScreenPrint, WrapsAndEndsLinesLikeTheConsole) {
  struct Case {
    const char* name;
    int column;          // where the cursor stands on row 3
    std::size_t length;  // of the printed text
    bool line_end;
    Position first;  // where the text's first character lands
    Position last;   // and its last
    Position next;   // where a following character lands
  };
  // Text that does not fit the rest of the row moves whole to the next row, unless it starts in
  // column 1, where it wraps at 80. From column 70 there are 11 places left, so 12 characters
  // start at row 4, column 1; 100 characters from column 5 put 80 on row 4 and 20 on row 5.
  const Case cases[] = {
      {"fits the rest of the row exactly", 70, 11, false, {3, 70}, {3, 80}, {4, 1}},
      {"full row then ended moves one row only", 70, 11, true, {3, 70}, {3, 80}, {4, 1}},
      {"one too long starts on the next row", 70, 12, false, {4, 1}, {4, 12}, {4, 13}},
      {"80 characters from column 1, ended", 1, 80, true, {3, 1}, {3, 80}, {4, 1}},
      {"80 characters from column 1, open", 1, 80, false, {3, 1}, {3, 80}, {4, 1}},
      {"longer than a row from column 1 wraps at 80", 1, 100, false, {3, 1}, {4, 20}, {4, 21}},
      {"longer than a row from column 5 starts anew", 5, 100, false, {4, 1}, {5, 20}, {5, 21}},
      {"two rows exactly from column 1, ended", 1, 160, true, {3, 1}, {4, 80}, {5, 1}},
      {"short text, ended", 10, 5, true, {3, 10}, {3, 14}, {4, 1}},
      {"empty text, ended", 10, 0, true, {3, 10}, {3, 10}, {4, 1}},
      {"empty text, open", 10, 0, false, {3, 10}, {3, 10}, {3, 10}},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.locate(3, c.column);
    const std::string text = numbered(c.length);
    screen.print(text, c.line_end);
    // Empty text has no first or last character to look up, so those cases rest on the '#' below.
    if (c.length > 0) {
      EXPECT_EQ(screen.at(c.first.row, c.first.column).ch, static_cast<unsigned char>(text.front()))
          << c.name;
      EXPECT_EQ(screen.at(c.last.row, c.last.column).ch, static_cast<unsigned char>(text.back()))
          << c.name;
      // Text that started on row 4 must have left no part of itself on row 3.
      if (c.first.row != 3) {
        EXPECT_EQ(screen.row_text(3), std::string(Screen::kCols, ' ')) << c.name;
      }
    }
    // One more character shows where output really goes on after a full row, with or without a
    // line end.
    screen.print("#", false);
    EXPECT_EQ(screen.at(c.next.row, c.next.column).ch, '#') << c.name;
    EXPECT_EQ(screen.scrolls(), 0) << c.name;
  }
}

TEST(ScreenPrint, ColoursGoIntoTheCells) {
  struct Case {
    const char* name;
    int foreground;
    int background;
    unsigned char attr;
  };
  // The attribute is the background times 16 plus the foreground: 15 on 7 gives 7 * 16 + 15 =
  // 0x7F.
  const Case cases[] = {
      {"yellow on black", 14, 0, 0x0E},
      {"black on blue", 0, 1, 0x10},
      {"dark grey on black", 8, 0, 0x08},
      {"white on light grey", 15, 7, 0x7F},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.locate(2, 5);
    screen.set_colours(c.foreground, c.background);
    screen.print("ab", false);
    EXPECT_EQ(screen.attribute(), c.attr) << c.name;
    EXPECT_EQ(screen.at(2, 5).attr, c.attr) << c.name;
    EXPECT_EQ(screen.at(2, 6).attr, c.attr) << c.name;
    EXPECT_EQ(screen.at(2, 7).attr, 0x07) << c.name;  // untouched cells keep the start colours
  }
}

class ScreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_rows(screen);
    // Set after the fill, since it also moves the cursor to row 7, column 1, where a test that
    // does not call locate starts printing.
    screen.set_window(7, 17);
  }
  // Every row outside the window still holds what it held before.
  void expect_outside_unchanged() {
    for (int row = 1; row <= Screen::kRows; ++row) {
      if (row >= 7 && row <= 17) continue;
      // Compares the characters and not the colours: row 6, for example, must still be all 'f'.
      EXPECT_EQ(screen.row_text(row), std::string(Screen::kCols, static_cast<char>('a' + row - 1)))
          << "row " << row;
    }
  }
  Screen screen;
};

TEST_F(ScreenWindow, LineEndOnTheLastRowScrollsTheWindowAlone) {
  screen.set_colours(14, 1);
  for (int line = 1; line <= 11; ++line) screen.print("line " + std::to_string(line), true);

  EXPECT_EQ(screen.scrolls(), 1);
  // Each row moved up by one with what earlier output left beside the line.
  EXPECT_EQ(screen.row_text(7), "line 2" + std::string(74, 'h'));
  EXPECT_EQ(screen.row_text(16), "line 11" + std::string(73, 'q'));
  EXPECT_EQ(screen.row_text(17), std::string(Screen::kCols, ' '));
  for (int column = 1; column <= Screen::kCols; ++column)
    EXPECT_EQ(screen.at(17, column).attr, 0x1E) << "column " << column;
  EXPECT_EQ(screen.cursor_row(), 17);
  EXPECT_EQ(screen.cursor_column(), 1);
  expect_outside_unchanged();
}

TEST_F(ScreenWindow, WrapOnTheLastRowScrollsTheWindow) {
  screen.locate(17, 1);
  // The first 80 characters fill row 17, and the 81st forces the scroll that lifts them to row 16.
  screen.print(numbered(85), false);
  EXPECT_EQ(screen.scrolls(), 1);
  EXPECT_EQ(screen.row_text(16), numbered(80));
  // The blank after the five remaining characters shows that the new row was cleared and no longer
  // holds 'q'.
  EXPECT_EQ(screen.row_text(17).substr(0, 6), numbered(85).substr(80) + " ");
  expect_outside_unchanged();
}

TEST_F(ScreenWindow, ClearBlanksTheWindowAndTheStatusRowOnly) {
  screen.set_colours(2, 4);
  // The cursor starts outside the window, so its place at the end shows that clear() moved it.
  screen.locate(20, 40);
  screen.clear();
  for (int row = 1; row <= Screen::kRows; ++row) {
    // Row 25 is blanked too although the window ends at row 17; both take the current colours, 4 *
    // 16 + 2 = 0x42.
    const bool blanked = (row >= 7 && row <= 17) || row == 25;
    const std::string expected(Screen::kCols, blanked ? ' ' : static_cast<char>('a' + row - 1));
    EXPECT_EQ(screen.row_text(row), expected) << "row " << row;
    EXPECT_EQ(screen.at(row, 80).attr, blanked ? 0x42 : 0x07) << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(ScreenWindow, SettingTheWindowPutsTheCursorOnItsFirstRow) {
  screen.locate(20, 30);
  screen.set_window(5, 10);
  EXPECT_EQ(screen.window_top(), 5);
  EXPECT_EQ(screen.window_bottom(), 10);
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 1);

  screen.locate(20, 30);
  screen.restore_window();
  EXPECT_EQ(screen.window_top(), 1);
  EXPECT_EQ(screen.window_bottom(), 25);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  // The whole screen is the window now: a line end on row 25 scrolls row 1 away.
  screen.locate(25, 1);
  screen.print("", true);
  EXPECT_EQ(screen.row_text(1), std::string(Screen::kCols, 'b'));
  EXPECT_EQ(screen.row_text(25), std::string(Screen::kCols, ' '));
}

// A line end scrolls on the window's last row, not on row 25 when that lies outside the window.
// 'y' therefore stays on row 24 after 'z' is ended.
TEST_F(ScreenWindow, LineEndsOutsideTheWindowMoveDownWithoutScrolling) {
  screen.locate(3, 1);
  screen.print("x", true);
  EXPECT_EQ(screen.cursor_row(), 4);

  screen.locate(24, 1);
  screen.print("y", true);
  EXPECT_EQ(screen.cursor_row(), 25);
  screen.print("z", true);  // the bottom of the screen: the cursor stays on row 25
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.at(25, 1).ch, 'z');
  EXPECT_EQ(screen.at(24, 1).ch, 'y');
  EXPECT_EQ(screen.scrolls(), 0);
}

// The title screen exactly as the program draws it, with stand-ins for the
// attribution and version lines.
TEST(ScreenTitle, LandsOnItsRowsInItsColours) {
  Screen screen;
  screen.clear();
  screen.locate(4, 1);
  screen.set_colours(14, 0);
  screen.print(std::string(19, ' ') + "X", true);
  screen.locate(6, 1);
  screen.set_colours(0, 1);
  // Eighty characters and a line end together move down one row, so the cursor stands on row 7 and
  // not on row 8.
  screen.print(std::string(80, '\xDC'), true);
  EXPECT_EQ(screen.cursor_row(), 7);
  screen.locate(18, 1);
  screen.print(std::string(80, '\xDF'), true);
  screen.set_colours(8, 0);
  screen.print(std::string(13, ' ') + "Y", true);
  screen.set_colours(15, 0);
  // Setting the window last brings the cursor home to row 7 and leaves the rows already drawn and
  // the current colours as they are.
  screen.set_window(7, 17);

  EXPECT_EQ(screen.at(4, 20).ch, 'X');
  EXPECT_EQ(screen.at(4, 20).attr, 0x0E);
  EXPECT_EQ(screen.at(4, 1).attr, 0x0E);
  for (int row : {6, 18}) {
    const unsigned char bar = row == 6 ? 0xDC : 0xDF;
    for (int column = 1; column <= Screen::kCols; ++column) {
      EXPECT_EQ(screen.at(row, column).ch, bar) << row << "," << column;
      EXPECT_EQ(screen.at(row, column).attr, 0x10) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.row_text(7), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(17), std::string(80, ' '));
  EXPECT_EQ(screen.at(19, 14).ch, 'Y');
  EXPECT_EQ(screen.at(19, 14).attr, 0x08);
  EXPECT_EQ(screen.row_text(20), std::string(80, ' '));
  EXPECT_EQ(screen.scrolls(), 0);
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.attribute(), 0x0F);
}

}  // namespace
}  // namespace listomat

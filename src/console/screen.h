// The model of the 80x25 colour text screen: cells of a character byte and a
// colour attribute, the cursor, the colours and the print window. Printing,
// wrapping and the window's scrolling follow the board console's rules, so the
// terminal display and the tests both read what the operator would see here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace listomat {

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;  // background * 16 + foreground
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // Blanks the print window and row 25 in the current colours; cursor to the
  // window's first row, column 1.
  void clear();
  void set_colours(int foreground, int background);
  void locate(int row, int column);  // rows and columns from 1
  // Sets the print window; the cursor goes to its first row, column 1.
  void set_window(int top, int bottom);
  // The whole screen, rows 1 to 25, as the print window.
  void restore_window();
  // Prints at the cursor in the current colours, wrapping and scrolling the
  // window as the console does; a line end follows when `line_end`.
  void print(std::string_view text, bool line_end);

  const Cell& at(int row, int column) const;
  // The character bytes of a row, all 80 of them.
  std::string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const;
  unsigned char attribute() const { return attr_; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }
  // How many times the window has scrolled, for displays that mirror it.
  long scrolls() const { return scrolls_; }

 private:
  void line_feed();
  void blank_row(int row);

  std::array<std::array<Cell, kCols>, kRows> cells_;
  int row_ = 1;
  int col_ = 1;  // kCols + 1: the row is full and the next character wraps
  unsigned char attr_ = 0x07;
  int top_ = 1;
  int bottom_ = 24;
  long scrolls_ = 0;
};

}  // namespace listomat

#include "console/screen.h"

#include <algorithm>
#include <stdexcept>

namespace listomat {

namespace {

int clamp_row(int row) { return std::clamp(row, 1, Screen::kRows); }
int clamp_column(int column) { return std::clamp(column, 1, Screen::kCols); }

}  // namespace

Screen::Screen() = default;

void Screen::clear() {
  for (int row = top_; row <= bottom_; ++row) blank_row(row);
  blank_row(kRows);  // the status row is blanked whatever the window
  row_ = top_;
  col_ = 1;
}

// Foregrounds above 15 and backgrounds above 7 would mean blinking or are out
// of range; only the colour bits are kept.
void Screen::set_colours(int foreground, int background) {
  attr_ = static_cast<unsigned char>((background & 7) * 16 + (foreground & 15));
}

// Positions come from the program's own constants; one off the screen is held
// at its edge rather than written outside the cells.
void Screen::locate(int row, int column) {
  row_ = clamp_row(row);
  col_ = clamp_column(column);
}

void Screen::set_window(int top, int bottom) {
  top = clamp_row(top);
  bottom = clamp_row(bottom);
  if (bottom < top) std::swap(top, bottom);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  col_ = 1;
}

void Screen::restore_window() { set_window(1, kRows); }

void Screen::print(std::string_view text, bool line_end) {
  if (!text.empty()) {
    // A text that does not fit in the rest of the row starts on the next one,
    // unless it already starts a row (then it simply wraps at column 80).
    const auto room = static_cast<std::size_t>(kCols - col_ + 1);
    if (col_ > 1 && text.size() > room) line_feed();
    for (char c : text) {
      if (col_ > kCols) line_feed();
      Cell& cell = cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col_ - 1)];
      cell.ch = static_cast<unsigned char>(c);
      cell.attr = attr_;
      ++col_;
    }
  }
  // A full row (col_ past 80) that is then ended moves down once, not twice:
  // the wrap is still pending and the line end takes its place.
  if (line_end) line_feed();
}

const Cell& Screen::at(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kCols)
    throw std::out_of_range("screen cell outside 25x80");
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string Screen::row_text(int row) const {
  std::string text;
  text.reserve(kCols);
  for (int column = 1; column <= kCols; ++column) text.push_back(static_cast<char>(at(row, column).ch));
  return text;
}

int Screen::cursor_column() const { return std::min(col_, kCols); }

// On the window's last row the window scrolls up by one row; rows outside it
// never move. Below the window (after a locate there) the cursor moves down and
// stays on row 25 at the bottom of the screen, which does not scroll.
void Screen::line_feed() {
  col_ = 1;
  if (row_ == bottom_) {
    for (int row = top_; row < bottom_; ++row)
      cells_[static_cast<std::size_t>(row - 1)] = cells_[static_cast<std::size_t>(row)];
    blank_row(bottom_);
    ++scrolls_;
  } else if (row_ < kRows) {
    ++row_;
  }
}

void Screen::blank_row(int row) {
  for (Cell& cell : cells_[static_cast<std::size_t>(row - 1)]) cell = Cell{' ', attr_};
}

}  // namespace listomat

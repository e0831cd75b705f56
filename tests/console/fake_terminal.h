// A fake VT terminal for the terminal display's tests: it runs the bytes the
// display writes and keeps the cells, colours, cursor, scrolling region and
// alternate screen a real terminal would, so a test can compare them with the
// screen model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/console.h"

namespace listomat {

// The title block of a run's screen: the attribution line and the two bars
// around the window, as a run draws them before its first area.
inline void draw_title_block(Console& c) {
  c.clear_screen();
  c.locate(4, 1);
  c.set_colours(14, 0);
  c.print(std::string(19, ' ') + "LISTOMAT attribution");
  c.locate(6, 1);
  c.set_colours(0, 1);
  c.draw(std::string(80, '\xDC'));
  c.locate(18, 1);
  c.draw(std::string(80, '\xDF'));
}

// A small VT terminal of 25 rows by 80 columns that runs the display's output:
// cursor moves, colours, the scrolling region, line feeds, UTF-8 text, and the
// alternate screen (entering it saves the cursor and clears it, leaving it
// shows the operator's screen as it was and puts the cursor back). Any other
// sequence is a fault.
class FakeTerminal {
 public:
  struct Glyph {
    std::string text = "?";  // what stood there before the program ran
    int fg = 31;
    int bg = 45;
  };
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  void run(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = control(bytes, i);
      } else if (b == '\n') {
        line_feed();
        ++i;
      } else if (b == '\r') {
        col_ = 1;
        wrap_ = false;
        ++i;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control byte " << int(b);
        ++i;
      } else {
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // On the screen shown now, or on the alternate one (which keeps what it
  // showed after it is left).
  const Glyph& at(int row, int column) const { return at(alternate, row, column); }
  const Glyph& at(bool on_alternate, int row, int column) const {
    return screens_[on_alternate ? 1 : 0][static_cast<std::size_t>(row - 1)]
                   [static_cast<std::size_t>(column - 1)];
  }
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= kCols; ++column) text += at(row, column).text;
    return text;
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return col_; }
  bool default_colours() const { return fg_ == 39 && bg_ == 49; }
  bool alternate = false;
  bool cursor_visible = true;
  int region_top = 1;
  int region_bottom = kRows;
  int bells = 0;

 private:
  std::size_t control(const std::string& bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "escape sequence that is not CSI";
      return i + 1;
    }
    std::size_t j = i + 2;
    const bool private_mode = j < bytes.size() && bytes[j] == '?';
    if (private_mode) ++j;
    std::vector<int> params{0};
    bool any = false;
    for (; j < bytes.size(); ++j) {
      const char c = bytes[j];
      if (c >= '0' && c <= '9') {
        params.back() = params.back() * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        params.push_back(0);
      } else {
        break;
      }
    }
    if (j >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return j;
    }
    const char final_byte = bytes[j];
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] != 0 ? params[n] : fallback;
    };
    if (private_mode) {
      if (params[0] == 25 && (final_byte == 'l' || final_byte == 'h')) {
        cursor_visible = final_byte == 'h';
      } else if (params[0] == 1049 && final_byte == 'h') {
        saved_row_ = row_;
        saved_col_ = col_;
        alternate = true;
        for (auto& row : cells()) row.fill(Glyph{" ", fg_, bg_});
      } else if (params[0] == 1049 && final_byte == 'l') {
        alternate = false;
        row_ = saved_row_;
        col_ = saved_col_;
        wrap_ = false;
      } else {
        ADD_FAILURE() << "private mode " << params[0] << final_byte;
      }
    } else if (final_byte == 'H') {
      row_ = std::min(param(0, 1), kRows);
      col_ = std::min(param(1, 1), kCols);
      wrap_ = false;
    } else if (final_byte == 'r') {
      region_top = param(0, 1);
      region_bottom = param(1, kRows);
      row_ = col_ = 1;
      wrap_ = false;
    } else if (final_byte == 'J' && params[0] == 2) {
      for (auto& row : cells()) row.fill(Glyph{" ", fg_, bg_});
    } else if (final_byte == 'm') {
      if (!any) params = {0};
      for (int p : params) {
        if (p == 0) {
          fg_ = 39;
          bg_ = 49;
        } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
          fg_ = p;
        } else if (p >= 40 && p <= 47) {
          bg_ = p;
        } else {
          ADD_FAILURE() << "colour " << p;
        }
      }
    } else {
      ADD_FAILURE() << "sequence ending " << final_byte;
    }
    return j + 1;
  }

  void put(const std::string& glyph) {
    if (wrap_) {
      col_ = 1;
      line_feed();
    }
    cells()[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col_ - 1)] =
        Glyph{glyph, fg_, bg_};
    if (col_ == kCols) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  // At the region's bottom the region scrolls; the new row takes the current
  // background, as terminals erase.
  void line_feed() {
    wrap_ = false;
    if (row_ == region_bottom) {
      for (int row = region_top; row < region_bottom; ++row)
        cells()[static_cast<std::size_t>(row - 1)] = cells()[static_cast<std::size_t>(row)];
      cells()[static_cast<std::size_t>(region_bottom - 1)].fill(Glyph{" ", fg_, bg_});
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  using Cells = std::array<std::array<Glyph, kCols>, kRows>;
  Cells& cells() { return screens_[alternate ? 1 : 0]; }

  std::array<Cells, 2> screens_{};  // the operator's screen, the alternate one
  int row_ = 1;
  int col_ = 1;
  int saved_row_ = 1;
  int saved_col_ = 1;
  bool wrap_ = false;
  int fg_ = 39;
  int bg_ = 49;
};

}  // namespace listomat

#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/displays.h"
#include "support/recording_display.h"

namespace listomat {
namespace {

TEST(CodePage437, ShowsEachByteAsItsGlyph) {
  struct Case {
    const char* name;
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {"lower half block", 220, "\u2584"},
      {"upper half block", 223, "\u2580"},
      {"continuation marker face", 0x02, "\u263B"},
      {"u with diaeresis", 0x81, "\u00FC"},
      {"vertical line", 0xB3, "\u2502"},
      {"full block", 0xDB, "\u2588"},
      {"sharp s", 0xE1, "\u00DF"},
      {"NUL shows blank", 0x00, " "},
      {"house", 0x7F, "\u2302"},
      {"plain letter", 'A', "A"},
      {"last byte", 0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.byte), c.utf8) << c.name;
  EXPECT_EQ(cp437_to_utf8(std::string_view("\xDC" "A\x02", 3)), "\u2584A\u263B");
}

// A slip in the table shows as two bytes with the same glyph; only NUL and
// the space share one.
TEST(CodePage437, EveryByteHasAGlyphOfItsOwn) {
  std::set<std::string> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string glyph(cp437_to_utf8(static_cast<unsigned char>(byte)));
    EXPECT_FALSE(glyph.empty()) << byte;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats " << glyph;
  }
}

TEST(ConsoleTest, PauseCountsTheBoardsClockTicks) {
  struct Case {
    const char* name;
    int seconds;
    const char* event;
  };
  const Case cases[] = {
      {"one second", 1, "pause 18"},
      {"three seconds", 3, "pause 55"},
      {"ten seconds", 10, "pause 182"},
      {"no time", 0, "pause 0"},
  };
  for (const Case& c : cases) {
    auto recording = std::make_unique<RecordingDisplay>();
    RecordingDisplay& display = *recording;
    Console console(std::move(recording));
    console.pause(c.seconds);
    EXPECT_EQ(display.events, std::vector<std::string>{c.event}) << c.name;
  }
}

TEST(ConsoleTest, PrintsAndDrawsOnTheScreenButLogsOnlyPrints) {
  auto recording = std::make_unique<RecordingDisplay>();
  RecordingDisplay& display = *recording;
  Console console(std::move(recording));
  console.clear_screen();
  console.print("abc", false);
  console.draw("\xDC\xDC");
  console.print("def");
  console.tone(75, 20);
  console.bell();

  EXPECT_EQ(display.log, "abcdef\n");
  EXPECT_EQ(display.events, (std::vector<std::string>{"clear", "tone 75 20", "bell"}));
  EXPECT_EQ(console.screen().row_text(1).substr(0, 6), "abc\xDC\xDC ");
  EXPECT_EQ(console.screen().row_text(2).substr(0, 4), "def ");
  EXPECT_EQ(console.screen().cursor_row(), 3);
}

// The log display writing into memory streams, read back once closed.
class LogDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_stream = open_memstream(&out_buffer, &out_size);
    err_stream = open_memstream(&err_buffer, &err_size);
    ASSERT_NE(out_stream, nullptr);
    ASSERT_NE(err_stream, nullptr);
    console = std::make_unique<Console>(make_log_display(out_stream, err_stream));
  }
  void TearDown() override {
    std::free(out_buffer);
    std::free(err_buffer);
  }
  // Ends the run and gives what each stream received.
  void finish() {
    console.reset();
    std::fclose(out_stream);
    std::fclose(err_stream);
    out.assign(out_buffer, out_size);
    err.assign(err_buffer, err_size);
  }

  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  char* err_buffer = nullptr;
  std::size_t err_size = 0;
  std::FILE* out_stream = nullptr;
  std::FILE* err_stream = nullptr;
  std::unique_ptr<Console> console;
  std::string out;
  std::string err;
};

TEST_F(LogDisplayTest, WritesPlainLinesAndSendsTheReportToErr) {
  console->clear_screen();
  console->set_colours(0, 1);
  console->locate(6, 1);
  console->draw(std::string(80, '\xDC'));
  console->set_colours(15, 0);
  console->set_window(7, 17);
  console->print("File Area: 5  SORTING!");
  console->print("Sorting large file list. (1 of 2) ", false);
  console->print("DONE!");
  console->print("Box \xDB\x02");
  console->print("open at the stop", false);
  console->tone(100, 25);
  console->bell();
  console->pause(3);
  EXPECT_FALSE(console->interactive());
  console->begin_report();
  console->print("LISTOMAT is not able to handle over 700 files!");
  console->print("");
  console->print("left open", false);
  finish();

  EXPECT_EQ(out,
            "File Area: 5  SORTING!\n"
            "Sorting large file list. (1 of 2) DONE!\n"
            "Box \u2588\u263B\n"
            "open at the stop\n");
  EXPECT_EQ(err, "LISTOMAT is not able to handle over 700 files!\n\nleft open\n");
  for (const std::string* text : {&out, &err}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\a'), std::string::npos) << *text;
  }
}

// A small VT terminal of 25 rows by 80 columns that runs the display's output:
// cursor moves, colours, the scrolling region, line feeds and UTF-8 text. Any
// other sequence is a fault.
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

  const Glyph& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return col_; }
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
      for (auto& row : cells_) row.fill(Glyph{" ", fg_, bg_});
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
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(col_ - 1)] =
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
        cells_[static_cast<std::size_t>(row - 1)] = cells_[static_cast<std::size_t>(row)];
      cells_[static_cast<std::size_t>(region_bottom - 1)].fill(Glyph{" ", fg_, bg_});
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  std::array<std::array<Glyph, kCols>, kRows> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool wrap_ = false;
  int fg_ = 39;
  int bg_ = 49;
};

// The terminal's colour numbers for the board's 16 foregrounds and 8 backgrounds.
constexpr std::array<int, 16> kForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                             90, 94, 92, 96, 91, 95, 93, 97};
constexpr std::array<int, 8> kBackground = {40, 44, 42, 46, 41, 45, 43, 47};

// The terminal display writing into a pipe that a fake terminal reads.
class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    // Neither end blocks: output that outgrows the pipe is lost and shows as
    // a wrong screen rather than a hung test.
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    console = std::make_unique<Console>(make_terminal_display(true, -1, fds[1]));
  }
  void TearDown() override {
    console.reset();
    close(fds[0]);
    close(fds[1]);
  }
  // What the display wrote since the last call, run on the terminal.
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    terminal.run(bytes);
    return bytes;
  }
  void expect_terminal_shows_screen(const std::string& step) {
    const Screen& screen = console->screen();
    int wrong = 0;
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kCols; ++column) {
        const Cell& cell = screen.at(row, column);
        const FakeTerminal::Glyph& glyph = terminal.at(row, column);
        const bool same = glyph.text == cp437_to_utf8(cell.ch) &&
                          glyph.fg == kForeground[cell.attr & 15] &&
                          glyph.bg == kBackground[(cell.attr >> 4) & 7];
        if (!same && ++wrong <= 3)
          ADD_FAILURE() << step << ": row " << row << " column " << column << " shows '"
                        << glyph.text << "' " << glyph.fg << "/" << glyph.bg;
      }
    }
  }

  int fds[2] = {-1, -1};
  std::unique_ptr<Console> console;
  FakeTerminal terminal;
};

TEST_F(TerminalDisplayTest, TheTerminalFollowsTheScreenThroughARun) {
  struct Step {
    const char* name;
    std::function<void(Console&)> run;
  };
  const Step steps[] = {
      {"clear", [](Console& c) { c.clear_screen(); }},
      {"attribution",
       [](Console& c) {
         c.locate(4, 1);
         c.set_colours(14, 0);
         c.print(std::string(19, ' ') + "LISTOMAT attribution");
       }},
      {"upper bar",
       [](Console& c) {
         c.locate(6, 1);
         c.set_colours(0, 1);
         c.draw(std::string(80, '\xDC'));
       }},
      {"lower bar",
       [](Console& c) {
         c.locate(18, 1);
         c.draw(std::string(80, '\xDF'));
       }},
      {"version and window",
       [](Console& c) {
         c.set_colours(8, 0);
         c.print(std::string(13, ' ') + "LISTOMAT 2.0");
         c.set_colours(15, 0);
         c.set_window(7, 17);
       }},
      {"progress scrolls the window",
       [](Console& c) {
         for (int area = 1; area <= 14; ++area) {
           c.print("File Area: " + std::to_string(area) + "  SORTING!");
           c.print("Sorting large file list. (1 of 2) ", false);
           c.print("DONE!");
         }
       }},
      {"long line wraps on the last row", [](Console& c) { c.print(std::string(170, '\x02')); }},
      {"one print scrolls more than the window holds",
       [](Console& c) { c.print(std::string(80 * 13 + 7, '\xB3')); }},
      {"new colours blank the rows that scroll in",
       [](Console& c) {
         c.set_colours(12, 4);
         c.print("Merging has failed!");
         c.print("");
       }},
      {"bottom right corner",
       [](Console& c) {
         c.locate(25, 1);
         c.print(std::string(80, '#'), false);
       }},
      {"whole screen window scrolls everything",
       [](Console& c) {
         c.set_colours(7, 0);
         c.restore_window();
         for (int line = 0; line < 30; ++line) c.print("line " + std::to_string(line));
       }},
      {"clear the whole screen", [](Console& c) { c.clear_screen(); }},
  };
  for (const Step& step : steps) {
    step.run(*console);
    drain();
    expect_terminal_shows_screen(step.name);
    EXPECT_FALSE(terminal.cursor_visible) << step.name;
    EXPECT_EQ(terminal.region_top, console->screen().window_top()) << step.name;
    EXPECT_EQ(terminal.region_bottom, console->screen().window_bottom()) << step.name;
  }
  // The cursor ends beside the text, where the terminal's cursor already is,
  // and not where resetting the scrolling region puts it.
  console->print("WERE ALL DONE!", false);
  console->restore();
  drain();
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_row(), console->screen().cursor_row());
  EXPECT_EQ(terminal.cursor_column(), console->screen().cursor_column());
  EXPECT_EQ(terminal.region_top, 1);
  EXPECT_EQ(terminal.region_bottom, 25);
  console->restore();
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(terminal.bells, 0);  // quiet
}

// A progress line in a full window moves the rows with the terminal's own
// scroll instead of drawing the whole window again.
TEST_F(TerminalDisplayTest, AScrolledLineCostsAboutOneRow) {
  console->clear_screen();
  console->set_window(7, 17);
  for (int line = 0; line < 11; ++line) console->print("File Area: 5  SORTING!");
  drain();
  console->print("File Area: 6  SORTING!");
  const std::string bytes = drain();
  expect_terminal_shows_screen("scrolled line");
  EXPECT_LT(bytes.size(), 300u) << bytes.size() << " bytes";
}

// Keys come from a pseudo-terminal; a key already typed ends the wait, is
// taken, and the terminal's modes are as before afterwards.
TEST(TerminalKeys, AWaitTakesOneKeyAndPutsTheModesBack) {
  struct Case {
    const char* name;
    std::function<void(Display&)> wait;
  };
  const Case cases[] = {
      {"pause", [](Display& d) { d.pause(550); }},
      {"wait for a key", [](Display& d) { d.wait_key(); }},
  };
  for (const Case& c : cases) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_EQ(write(master, "k\n", 2), 2);
    pollfd typed{slave, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, 10000), 1) << c.name;  // the key has arrived

    auto display = make_terminal_display(true, slave, slave);
    EXPECT_TRUE(display->interactive()) << c.name;
    c.wait(*display);

    pollfd left{slave, POLLIN, 0};
    EXPECT_EQ(poll(&left, 1, 0), 0) << c.name << ": the key was not taken";
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << c.name;
    display.reset();
    close(slave);
    close(master);
  }
}

}  // namespace
}  // namespace listomat

// The display for an operator at a terminal: the screen model is drawn with
// ANSI sequences, the print window is the terminal's scrolling region, the
// board's speaker is the terminal bell, and pauses end early on a key press.
//
// The display keeps a copy of what the terminal shows. After each event it
// sends only the cells that differ from the model, so the terminal cannot
// drift from the screen whatever the program printed; the terminal's own
// scrolling is used only to mirror a scroll of the model's window, which
// saves redrawing the whole window for every progress line.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/cp437.h"
#include "console/displays.h"
#include "io/interrupt.h"

namespace listomat {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kUnknown = 0xFF;  // no model attribute has bit 7 set
constexpr int kBellMs = 250;              // one bell's sound, before the next may ring

// The board's colour numbers in the order of the terminal's colour numbers.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

long ticks_to_ms(int ticks) { return std::lround(ticks * 1000.0 / 18.2); }

// Sleeps up to `ms`; a signal (Ctrl-C, a stop request) ends the sleep early.
void sleep_ms(long ms) {
  if (ms <= 0) return;
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(bool quiet, int input_fd, int output_fd)
      : quiet_(quiet), in_fd_(input_fd), out_fd_(output_fd) {
    const char* term = std::getenv("TERM");
    linux_console_ = term != nullptr && std::strcmp(term, "linux") == 0;
  }
  ~TerminalDisplay() override { restore(); }

  void on_clear(const Screen& screen) override { sync(screen); }
  void on_window(const Screen& screen) override { sync(screen); }
  void on_locate(const Screen& screen) override { sync(screen); }
  void on_print(const Screen& screen, std::string_view, bool, bool) override { sync(screen); }

  void bell() override {
    if (quiet_) return;
    wait_for_sound();
    if (linux_console_ && pitch_changed_) {
      out_ += "\x1b[10]\x1b[11]";  // the console's own bell pitch and length
      pitch_changed_ = false;
    }
    out_ += '\a';
    flush();
    sound_end_ = Clock::now() + std::chrono::milliseconds(kBellMs);
  }

  // A tone never holds the program up; only a later bell waits for its end.
  void tone(int frequency_hz, int ticks) override {
    if (quiet_) return;
    const long ms = ticks_to_ms(ticks);
    if (linux_console_) {
      out_ += "\x1b[10;" + std::to_string(frequency_hz) + "]";
      out_ += "\x1b[11;" + std::to_string(ms) + "]";
      pitch_changed_ = true;
    }
    out_ += '\a';
    flush();
    sound_end_ = Clock::now() + std::chrono::milliseconds(ms);
  }

  void pause(int ticks) override {
    const long ms = ticks_to_ms(ticks);
    if (isatty(in_fd_)) {
      wait_for_key(static_cast<int>(ms));
    } else {
      sleep_ms(ms);
    }
  }

  void begin_report() override {}  // the report's lines are on the screen already

  bool interactive() const override { return isatty(in_fd_) && isatty(out_fd_); }

  bool output_failed() const override { return failed_; }

  void wait_key() override {
    if (isatty(in_fd_)) wait_for_key(-1);
  }

  void restore() override {
    if (keys_raw_) {
      tcsetattr(in_fd_, TCSANOW, &saved_modes_);
      keys_raw_ = false;
    }
    if (pitch_changed_) {
      out_ += "\x1b[10]\x1b[11]";
      pitch_changed_ = false;
    }
    if (active_) {
      active_ = false;
      out_ += "\x1b[r";  // the whole terminal scrolls again; this homes the cursor
      term_row_ = 0;
      move_to(cursor_row_, cursor_col_);  // what follows the program starts there
      out_ += "\x1b[0m\x1b[?25h";
      region_top_ = region_bottom_ = 0;
      term_row_ = 0;
      sgr_ = -1;
    }
    flush();
  }

 private:
  // The first event takes the terminal over: cursor hidden, colours reset,
  // screen cleared; nothing it shows is trusted, so every cell is drawn.
  void activate(const Screen& screen) {
    active_ = true;
    out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    for (auto& row : shown_)
      for (Cell& cell : row) cell = Cell{0, kUnknown};
    scrolls_seen_ = screen.scrolls();
    region_top_ = region_bottom_ = 0;
    term_row_ = 0;
    sgr_ = -1;
  }

  void sync(const Screen& screen) {
    if (!active_) activate(screen);
    const int top = screen.window_top();
    const int bottom = screen.window_bottom();
    if (top != region_top_ || bottom != region_bottom_) {
      out_ += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
      region_top_ = top;
      region_bottom_ = bottom;
      term_row_ = 0;  // setting the region homes the cursor
    }
    // A window scrolls only while something is printed in it, and the window
    // can change only by an event of its own, so every scroll not yet seen
    // happened in the current window.
    const long scrolled = screen.scrolls() - scrolls_seen_;
    scrolls_seen_ = screen.scrolls();
    if (scrolled > 0) mirror_scroll(top, bottom, scrolled);

    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kCols; ++column) {
        const Cell& want = screen.at(row, column);
        Cell& have = shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        if (want.ch == have.ch && want.attr == have.attr) continue;
        move_to(row, column);
        set_attribute(want.attr);
        out_ += cp437_to_utf8(want.ch);
        have = want;
        if (column == Screen::kCols) {
          term_row_ = 0;  // the terminal holds a pending wrap; place the cursor anew
        } else {
          term_col_ = column + 1;
        }
      }
    }
    cursor_row_ = screen.cursor_row();
    cursor_col_ = screen.cursor_column();
    flush();
  }

  // Line feeds at the region's bottom scroll the terminal's window as the
  // model's scrolled. The rows that came in are left unknown and drawn by the
  // comparison that follows.
  void mirror_scroll(int top, int bottom, long scrolled) {
    const int height = bottom - top + 1;
    const int by = scrolled < height ? static_cast<int>(scrolled) : height;
    if (by < height) {
      move_to(bottom, 1);
      out_.append(static_cast<std::size_t>(by), '\n');
      term_row_ = 0;
    }
    for (int row = top; row <= bottom; ++row) {
      auto& shown = shown_[static_cast<std::size_t>(row - 1)];
      if (row + by <= bottom) {
        shown = shown_[static_cast<std::size_t>(row + by - 1)];
      } else {
        for (Cell& cell : shown) cell = Cell{0, kUnknown};
      }
    }
  }

  void move_to(int row, int column) {
    if (row == term_row_ && column == term_col_) return;
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    term_row_ = row;
    term_col_ = column;
  }

  void set_attribute(unsigned char attr) {
    if (attr == sgr_) return;
    const int fg = attr & 15;
    const int bg = (attr >> 4) & 7;
    const int fg_code = fg < 8 ? 30 + kAnsiColour[static_cast<std::size_t>(fg)]
                               : 90 + kAnsiColour[static_cast<std::size_t>(fg - 8)];
    const int bg_code = 40 + kAnsiColour[static_cast<std::size_t>(bg)];
    out_ += "\x1b[" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
    sgr_ = attr;
  }

  // Waits for a key with echo and line editing off, then reads and drops it;
  // `timeout_ms` of -1 waits for ever. A signal ends the wait at once.
  void wait_for_key(int timeout_ms) {
    if (tcgetattr(in_fd_, &saved_modes_) != 0) {
      if (timeout_ms >= 0) sleep_ms(timeout_ms);
      return;
    }
    termios keys = saved_modes_;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    keys_raw_ = tcsetattr(in_fd_, TCSANOW, &keys) == 0;
    pollfd key{in_fd_, POLLIN, 0};
    if (poll(&key, 1, timeout_ms) > 0 && (key.revents & POLLIN) != 0) {
      char bytes[64];  // a function key sends several bytes at once
      [[maybe_unused]] ssize_t n = read(in_fd_, bytes, sizeof bytes);
    }
    if (keys_raw_) {
      tcsetattr(in_fd_, TCSANOW, &saved_modes_);
      keys_raw_ = false;
    }
  }

  void wait_for_sound() {
    const auto now = Clock::now();
    if (sound_end_ <= now) return;
    sleep_ms(std::chrono::duration_cast<std::chrono::milliseconds>(sound_end_ - now).count() + 1);
  }

  void flush() {
    std::size_t done = 0;
    while (done < out_.size()) {
      const ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
      if (n < 0) {
        if (errno == EINTR) {
          if (interrupt_signal() == 0) continue;
          break;  // the run is ending: the screen is drawn again at its end
        }
        failed_ = true;
        break;  // a terminal that is gone takes no more output
      }
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

  bool quiet_;
  int in_fd_;
  int out_fd_;
  bool linux_console_ = false;

  std::string out_;  // sequences not yet written
  bool active_ = false;
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown_{};
  long scrolls_seen_ = 0;
  int region_top_ = 0;  // 0: the terminal's scrolling region is not known
  int region_bottom_ = 0;
  int term_row_ = 0;  // 0: the terminal's cursor position is not known
  int term_col_ = 0;
  int sgr_ = -1;  // the attribute the terminal draws in; -1 not known
  int cursor_row_ = 1;  // the model's cursor, where restore() leaves the terminal's
  int cursor_col_ = 1;

  bool pitch_changed_ = false;
  Clock::time_point sound_end_{};

  termios saved_modes_{};
  bool keys_raw_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Display> make_terminal_display(bool quiet, int input_fd, int output_fd) {
  return std::make_unique<TerminalDisplay>(quiet, input_fd, output_fd);
}

std::unique_ptr<Display> make_terminal_display(bool quiet) {
  return make_terminal_display(quiet, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace listomat

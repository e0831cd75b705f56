// The display for an operator at a terminal: the screen model is drawn with
// ANSI sequences on the terminal's alternate screen, the print window is the
// terminal's scrolling region, the board's speaker is the terminal bell, and
// pauses end early on a key press.
//
// The display keeps a copy of what the terminal shows. After each event it
// sends only the cells that differ from the model, so the terminal cannot
// drift from the screen whatever the program printed; the terminal's own
// scrolling is used only to mirror a scroll of the model's window, which
// saves redrawing the whole window for every progress line.
//
// When the run ends the operator's own screen comes back, and the run's
// ending is printed on it again: a stop's or the failure report's lines, or
// the last lines of a normal end ("WERE ALL DONE!"). Ctrl-Z gives the shell
// the terminal as it was (see terminal_stop.h); after `fg` the whole screen
// is drawn again from the model, and so it is after a resize (see
// terminal_resize.h). A terminal that shrinks below 80x25 during the run gets
// the operator's screen back with one line that says so, the lines of the
// ending so far, and from then on the printed text as plain lines; sounds,
// pauses and key waits go on as before. The plain lines stay for the rest of
// the run even if the terminal grows again: a window being dragged sends many
// sizes, and the lines already on the operator's screen keep their order.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/displays.h"
#include "console/terminal_resize.h"
#include "console/terminal_stop.h"
#include "io/interrupt.h"

namespace listomat {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kUnknown = 0xFF;  // no model attribute has bit 7 set
constexpr int kBellMs = 250;              // one bell's sound, before the next may ring
constexpr long kAwayStepMs = 200;         // how often a wait in the background looks up

// The board's colour numbers in the order of the terminal's colour numbers.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Giving the terminal back: the whole terminal scrolls again, default
// colours, cursor shown, the operator's screen back. Taking it: the
// alternate screen, then what activate() and take_over() add.
constexpr std::string_view kLeave = "\x1b[r\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kEnter = "\x1b[?1049h";
constexpr std::string_view kConsolePitch = "\x1b[10]\x1b[11]";  // the console's own bell

// A tick is 1000 / 18.2 = 5000 / 91 ms, rounded to the nearest ms. No tick
// count lands on a half, so the sign of the rounding never matters.
long ticks_to_ms(int ticks) {
  const long long scaled = static_cast<long long>(ticks) * 10000;
  return static_cast<long>(scaled >= 0 ? (scaled + 91) / 182 : (scaled - 91) / 182);
}

// Sleeps up to `ms`; a signal (Ctrl-C, a stop request, a continue, a resize)
// ends the sleep early.
void sleep_ms(long ms) {
  if (ms <= 0) return;
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(bool quiet, int input_fd, int output_fd, Charset charset)
      : quiet_(quiet), in_fd_(input_fd), out_fd_(output_fd), charset_(charset) {
    const char* term = std::getenv("TERM");
    linux_console_ = term != nullptr && std::strcmp(term, "linux") == 0;
  }
  ~TerminalDisplay() override { restore(); }

  // In plain lines, the next text goes elsewhere on the screen: a line left
  // open is ended rather than joined to it.
  void on_clear(const Screen& screen) override {
    if (plain_) return end_plain_line();
    sync(screen);
    ends_on_clear_ = true;
  }
  void on_window(const Screen& screen) override {
    if (plain_) return end_plain_line();
    sync(screen);
  }
  void on_locate(const Screen& screen) override {
    if (plain_) return end_plain_line();
    sync(screen);
  }
  // The screen shows every line alike, whatever its priority.
  void on_print(const Screen& screen, std::string_view text, bool line_end, bool logged,
                LinePriority) override {
    if (logged) note_line(text, line_end);
    ends_on_clear_ = false;
    if (plain_) return plain_print(text, line_end, logged);
    sync(screen);
  }

  // The screen shows the line as the board's screen has it; the ending the
  // shell's screen gets back after the run, the whole line.
  void on_line_with_more(const Screen& screen, std::string_view text, std::string_view more,
                         LinePriority priority) override {
    on_print(screen, text, true, true, priority);
    if (!ending_.empty() && ending_.back() == text) ending_.back() += more;
  }

  void bell() override {
    if (quiet_) return;
    catch_up();
    wait_for_sound();
    if (linux_console_ && pitch_changed_) {
      out_ += kConsolePitch;
      pitch_changed_ = false;
    }
    out_ += '\a';
    flush();
    sound_end_ = Clock::now() + std::chrono::milliseconds(kBellMs);
  }

  // A tone never holds the program up; only a later bell waits for its end.
  void tone(int frequency_hz, int ticks) override {
    if (quiet_) return;
    catch_up();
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
      wait_for_key(ms);
    } else {
      rest(ms);
    }
  }

  // The lines printed from here on are the ending the operator's screen
  // keeps; the screen itself shows them already.
  void begin_report() override {
    report_ = true;
    ending_.clear();
    open_line_.clear();
  }

  bool interactive() const override { return isatty(in_fd_) && isatty(out_fd_); }

  OutputErrors output_errors() const override { return {error_, 0}; }

  // The prompt of a key wait (the lines since the report's last blank line)
  // has had its answer once the key is in, and is not part of the ending.
  void wait_key() override {
    if (isatty(in_fd_)) wait_for_key(-1);
    if (!report_) return;
    open_line_.clear();
    const auto blank = std::find(ending_.rbegin(), ending_.rend(), std::string());
    if (blank != ending_.rend()) ending_.erase(std::next(blank).base(), ending_.end());
  }

  void restore() override {
    if (keys_raw_) {
      tcsetattr(in_fd_, TCSANOW, &saved_modes_);
      keys_raw_ = false;
    }
    terminal_stop::set_modes_to_restore(nullptr);
    if (pitch_changed_) {
      out_ += kConsolePitch;
      pitch_changed_ = false;
    }
    if (!active_) {
      flush();
      return;
    }
    active_ = false;
    terminal_stop::begin_write();  // a Ctrl-Z from here stops after these bytes
    if (terminal_stop::on_screen()) leave_screen(ends_on_clear_);
    // Plain lines have shown the ending already.
    if (!plain_) {
      out_ += ending_text();
    } else if (plain_open_) {
      out_ += "\r\n";
      plain_open_ = false;
    }
    write_out();
    terminal_stop::set_on_screen(false);
    terminal_stop::end_write();
    terminal_stop::uninstall();
    terminal_resize::uninstall();
    region_top_ = region_bottom_ = 0;
    term_row_ = 0;
    sgr_ = -1;
  }

 private:
  // The first event takes the terminal over; Ctrl-Z is handled from then on.
  void activate() {
    active_ = true;
    stale_ = true;
    std::string leave(linux_console_ ? kConsolePitch : "");
    leave += kLeave;
    terminal_stop::install(in_fd_, out_fd_, leave);
    terminal_resize::install();
  }

  // The operator's screen back, the cursor where the model's stood (for a
  // terminal without an alternate screen); `clear` leaves the run's screen
  // blank in the terminal's own colours.
  void leave_screen(bool clear) {
    out_ += "\x1b[r";  // this homes the cursor
    term_row_ = 0;
    move_to(cursor_row_, cursor_col_);
    out_ += clear ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[0m";
    out_ += "\x1b[?25h\x1b[?1049l";
  }

  // Draws the whole screen when the terminal is not known to show it: at the
  // takeover, after a stop and continue (the shell had the terminal) and
  // after a resize. A run continued in the background (`bg`) draws nothing
  // until it is in the foreground again. A terminal found too small for the
  // screen gets plain lines instead. True when it drew (into out_, for the
  // next flush, or at once for plain lines).
  bool take_over() {
    if (!active_ || screen_ == nullptr) return false;
    if (terminal_stop::take_continued()) {
      stale_ = true;
      continued_ = true;
    }
    if (plain_) return false;
    if (terminal_resize::take_resized()) stale_ = true;
    if (!terminal_stop::on_screen()) stale_ = true;
    if (!stale_ || !in_foreground()) return false;
    const terminal_resize::Size size = terminal_resize::size_of(out_fd_);
    if (!screen_fits(size.rows, size.columns)) {
      go_plain(size);
      return true;
    }
    entering_ = !terminal_stop::on_screen();
    if (entering_) out_ += kEnter;
    out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";  // nothing shown is trusted
    for (auto& row : shown_)
      for (Cell& cell : row) cell = Cell{0, kUnknown};
    scrolls_seen_ = screen_->scrolls();
    region_top_ = region_bottom_ = 0;
    term_row_ = 0;
    sgr_ = -1;
    stale_ = false;
    draw(*screen_);
    return true;
  }

  // At a call that shows nothing itself: the screen again if a stop or the
  // takeover calls for it.
  void catch_up() {
    if (take_over()) flush();
  }

  bool in_foreground() const {
    const pid_t group = tcgetpgrp(out_fd_);
    return group < 0 || group == getpgrp();  // not a controlling terminal: ours to draw on
  }

  // The terminal's screen is shown and not the operator's: ours to write on.
  bool up() const { return active_ && !entering_ && terminal_stop::on_screen() && !stale_; }

  // The keys are the run's to take: the screen is up, or plain lines go on
  // with the run in the foreground.
  bool keys_ours() const { return plain_ ? in_foreground() : up(); }

  // From here on the printed text goes out as plain lines on the operator's
  // screen: first the line that says so, then the ending so far (a stop's or
  // the failure report's lines, else as many of the last lines as fit below
  // it), with a line still open left open. Written at once: a Ctrl-Z
  // meanwhile stops the run once the screen has been left.
  void go_plain(terminal_resize::Size size) {
    terminal_stop::begin_write();
    if (terminal_stop::on_screen()) leave_screen(false);
    out_ += too_small_line(size.rows, size.columns, true) + "\r\n";
    auto first = std::find_if(ending_.begin(), ending_.end(),
                              [](const std::string& line) { return !line.empty(); });
    const long room = std::max(size.rows - 2, 1);
    if (!report_ && ending_.end() - first > room) first = ending_.end() - room;
    for (auto line = first; line != ending_.end(); ++line) out_ += cp437_text(*line, charset_) + "\r\n";
    out_ += cp437_text(open_line_, charset_);
    plain_open_ = !open_line_.empty();
    plain_ = true;
    stale_ = false;
    terminal_resize::uninstall();
    write_out();
    terminal_stop::set_on_screen(false);
    terminal_stop::end_write();
  }

  void plain_print(std::string_view text, bool line_end, bool logged) {
    if (!logged) return;  // decoration is for the screen only
    out_ += cp437_text(text, charset_);
    if (line_end) {
      out_ += "\r\n";
      plain_open_ = false;
    } else if (!text.empty()) {
      plain_open_ = true;
    }
    flush();
  }

  void end_plain_line() {
    if (!plain_open_) return;
    out_ += "\r\n";
    plain_open_ = false;
    flush();
  }

  void sync(const Screen& screen) {
    screen_ = &screen;
    if (!active_) activate();
    if (!take_over() && up()) draw(screen);
    cursor_row_ = screen.cursor_row();
    cursor_col_ = screen.cursor_column();
    flush();
  }

  void draw(const Screen& screen) {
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
        out_ += cp437_glyph(want.ch, charset_);
        have = want;
        if (column == Screen::kCols) {
          term_row_ = 0;  // the terminal holds a pending wrap; place the cursor anew
        } else {
          term_col_ = column + 1;
        }
      }
    }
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

  // The ending as the operator's screen keeps it: a normal end's last
  // paragraph, or the lines since begin_report(), blank lines around them
  // dropped; in the terminal's default colours.
  void note_line(std::string_view text, bool line_end) {
    open_line_ += text;
    if (!line_end) return;
    if (!report_ && open_line_.empty()) {
      ending_.clear();  // a blank line starts the last paragraph anew
    } else {
      ending_.push_back(open_line_);
      if (ending_.size() > static_cast<std::size_t>(Screen::kRows)) ending_.erase(ending_.begin());
    }
    open_line_.clear();
  }

  std::string ending_text() const {
    std::vector<std::string> lines = ending_;
    if (!open_line_.empty()) lines.push_back(open_line_);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    auto first = lines.begin();
    while (first != lines.end() && first->empty()) ++first;
    std::string text;
    for (auto line = first; line != lines.end(); ++line) text += cp437_text(*line, charset_) + "\r\n";
    return text;
  }

  // Waits for a key with echo and line editing off, then reads and drops it;
  // `timeout_ms` of -1 waits for ever. Ctrl-C and the like end the wait at
  // once; after a stop and continue the screen is drawn again, the keys are
  // set up again and the wait starts over. A resize meanwhile draws the
  // screen again (or turns to plain lines) and the wait goes on.
  void wait_for_key(long timeout_ms) {
    catch_up();
    continued_ = false;
    if (tcgetattr(in_fd_, &saved_modes_) != 0) {
      if (timeout_ms >= 0) rest(timeout_ms);
      return;
    }
    termios keys = saved_modes_;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    terminal_stop::set_modes_to_restore(&saved_modes_);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (bool first = true;; first = false) {
      if (take_over()) flush();
      if (std::exchange(continued_, false))
        deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
      long wait = -1;
      if (timeout_ms >= 0) {
        wait = std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - Clock::now()).count());
        if (wait == 0 && !first) break;
      }
      if (active_ && !keys_ours()) {
        // In the background: the keys are the shell's until the run is back.
        poll(nullptr, 0, static_cast<int>(wait < 0 ? kAwayStepMs : std::min(wait, kAwayStepMs)));
        if (interrupt_signal() != 0) break;
        continue;
      }
      keys_raw_ = tcsetattr(in_fd_, TCSANOW, &keys) == 0;  // again after a stop
      pollfd key{in_fd_, POLLIN, 0};
      const int n = poll(&key, 1, static_cast<int>(wait));
      if (n > 0) {
        if ((key.revents & POLLIN) != 0) {
          char bytes[64];  // a function key sends several bytes at once
          [[maybe_unused]] ssize_t got = read(in_fd_, bytes, sizeof bytes);
        }
        break;
      }
      if (n == 0 || errno != EINTR || interrupt_signal() != 0) break;
    }
    if (keys_raw_) {
      tcsetattr(in_fd_, TCSANOW, &saved_modes_);
      keys_raw_ = false;
    }
    terminal_stop::set_modes_to_restore(nullptr);
  }

  // Sleeps `ms` unless the run is asked to end; a resize or a continue
  // meanwhile draws the screen again, and the rest of the time is slept.
  void rest(long ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      catch_up();
      const long left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || interrupt_signal() != 0) return;
      sleep_ms(left);
    }
  }

  void wait_for_sound() {
    const auto now = Clock::now();
    if (sound_end_ <= now) return;
    sleep_ms(std::chrono::duration_cast<std::chrono::milliseconds>(sound_end_ - now).count() + 1);
  }

  // Writes what was made while the terminal shows the screen (or before the
  // takeover, or in plain lines, which are never drawn again); what was made
  // while the shell has it is dropped, since the screen is drawn whole when
  // the run has it back. A Ctrl-Z while the bytes go out stops the run once
  // they are out.
  void flush() {
    terminal_stop::begin_write();
    if (entering_) {
      terminal_stop::set_on_screen(true);
      entering_ = false;
    }
    if (!active_ || plain_ || up()) write_out();
    out_.clear();
    terminal_stop::end_write();
  }

  void write_out() {
    std::size_t done = 0;
    while (done < out_.size()) {
      const ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
      if (n < 0) {
        if (errno == EINTR) {
          if (interrupt_signal() == 0) continue;
          break;  // the run is ending: the screen is drawn again at its end
        }
        if (error_ == 0) error_ = errno;
        break;  // a terminal that is gone takes no more output
      }
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

  bool quiet_;
  int in_fd_;
  int out_fd_;
  Charset charset_;
  bool linux_console_ = false;

  std::string out_;  // sequences not yet written
  bool active_ = false;  // taken over, and not yet restored
  bool stale_ = false;   // the terminal is not known to show the screen
  bool continued_ = false;  // the run was continued after a stop since the last wait began
  bool plain_ = false;      // the terminal got too small: plain lines for the rest of the run
  bool plain_open_ = false;  // a plain line printed without its end yet
  bool entering_ = false;  // out_ starts by entering the alternate screen
  const Screen* screen_ = nullptr;  // the console's model, for drawing it again
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown_{};
  long scrolls_seen_ = 0;
  int region_top_ = 0;  // 0: the terminal's scrolling region is not known
  int region_bottom_ = 0;
  int term_row_ = 0;  // 0: the terminal's cursor position is not known
  int term_col_ = 0;
  int sgr_ = -1;  // the attribute the terminal draws in; -1 not known
  int cursor_row_ = 1;  // the model's cursor, where restore() leaves the terminal's
  int cursor_col_ = 1;

  bool report_ = false;               // a stop's or the failure report's lines began
  std::vector<std::string> ending_;   // the lines the operator's screen keeps
  std::string open_line_;             // a line printed without its end yet
  bool ends_on_clear_ = false;        // nothing printed since the last clear

  bool pitch_changed_ = false;
  Clock::time_point sound_end_{};

  termios saved_modes_{};
  bool keys_raw_ = false;
  int error_ = 0;  // of the first write that failed
};

}  // namespace

std::unique_ptr<Display> make_terminal_display(bool quiet, int input_fd, int output_fd,
                                               Charset charset) {
  return std::make_unique<TerminalDisplay>(quiet, input_fd, output_fd, charset);
}

}  // namespace listomat

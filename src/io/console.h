// The console every Part prints through: it keeps the screen model and hands
// each operation to a display — the terminal (ANSI sequences, tones, key
// waits), a plain log for a nightly job's redirected output, or nothing in
// tests. The rest of the program never knows which display it has.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/screen.h"

namespace listomat {

// What a display is told; the screen model has already been updated when a
// call arrives, so a display can read the new state from `screen`.
class Display {
 public:
  virtual ~Display() = default;
  virtual void on_clear(const Screen& screen) = 0;
  virtual void on_window(const Screen& screen) = 0;
  virtual void on_locate(const Screen& screen) = 0;
  // A text printed (shown and logged) or drawn (`logged` false: screen only).
  virtual void on_print(const Screen& screen, std::string_view text, bool line_end,
                        bool logged) = 0;
  virtual void bell() = 0;
  virtual void tone(int frequency_hz, int ticks) = 0;
  // Waits up to `ticks` clock ticks or until a key is pressed.
  virtual void pause(int ticks) = 0;
  // From here on, printed lines belong to a stop or the failure report.
  virtual void begin_report() = 0;
  // True when a person is at the keyboard and screen (neither redirected).
  virtual bool interactive() const = 0;
  // Waits for one key (only called when interactive).
  virtual void wait_key() = 0;
  // Puts the terminal back as it was (cursor shown, modes reset). Idempotent.
  virtual void restore() = 0;
  // True once anything shown or logged could not be written (a full disk, a
  // closed or broken output): the run goes on, and says so in its ending.
  virtual bool output_failed() const = 0;
};

class Console {
 public:
  explicit Console(std::unique_ptr<Display> display);
  ~Console();

  void clear_screen();
  void set_colours(int foreground, int background);
  void locate(int row, int column);
  void set_window(int top, int bottom);
  void restore_window();
  // Progress text: on the screen and in a log.
  void print(std::string_view text, bool line_end = true);
  // Decoration: on the screen only.
  void draw(std::string_view text, bool line_end = true);
  void bell();
  void tone(int frequency_hz, int ticks);
  // 1 second is 18 ticks, 3 seconds 55, as the board's clock counts them.
  void pause(int seconds);
  void begin_report();
  bool interactive() const;
  void wait_key();
  void restore();
  bool output_failed() const;

  const Screen& screen() const { return screen_; }
  Display& display() { return *display_; }

 private:
  Screen screen_;
  std::unique_ptr<Display> display_;
};

// Displays. The terminal display draws with ANSI sequences on standard output
// and reads keys from standard input; `quiet` silences bell and tones.
std::unique_ptr<Display> make_terminal_display(bool quiet);
// The same on other descriptors (a pseudo-terminal in tests).
std::unique_ptr<Display> make_terminal_display(bool quiet, int input_fd, int output_fd);
// Plain UTF-8 lines: progress to `out`, stop and failure lines to `err`.
std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err);

// A display for tests: shows nothing, remembers what it was asked to do.
class RecordingDisplay : public Display {
 public:
  void on_clear(const Screen&) override { events.push_back("clear"); }
  void on_window(const Screen&) override {}
  void on_locate(const Screen&) override {}
  void on_print(const Screen&, std::string_view text, bool line_end, bool logged) override;
  void bell() override { events.push_back("bell"); }
  void tone(int frequency_hz, int ticks) override;
  void pause(int ticks) override { events.push_back("pause " + std::to_string(ticks)); }
  void begin_report() override { events.push_back("report"); }
  bool interactive() const override { return false; }
  void wait_key() override { events.push_back("key"); }
  void restore() override {}
  bool output_failed() const override { return fail_output; }

  bool fail_output = false;         // as if the log could not be written
  std::vector<std::string> events;  // "bell", "tone 75 20", "pause 55", ...
  std::string log;                  // the logged text, lines ended by "\n"
};

// The Unicode character (as UTF-8) that a code page 437 byte shows as.
std::string_view cp437_to_utf8(unsigned char byte);
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace listomat

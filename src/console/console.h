// The console the run prints through: it keeps the model of the 80x25 colour
// text screen and hands each operation to a display (see display.h). Colours,
// the print window, tones and pauses follow the board console's ways.
#pragma once

#include <memory>
#include <string_view>

#include "console/display.h"
#include "console/screen.h"

namespace listomat {

class Console {
 public:
  explicit Console(std::unique_ptr<Display> display);
  ~Console();

  void clear_screen();
  void set_colours(int foreground, int background);
  void locate(int row, int column);
  void set_window(int top, int bottom);
  void restore_window();
  // Progress text: on the screen and in a log, as part of a line of the
  // given priority.
  void print(std::string_view text, bool line_end = true,
             LinePriority priority = LinePriority::Info);
  // A whole line of the given priority.
  void print(std::string_view text, LinePriority priority) { print(text, true, priority); }
  // A whole line that warns: uploads taken in, a recovery, a put-back.
  void warn(std::string_view text) { print(text, true, LinePriority::Warning); }
  // A whole line of which the screen shows `text` and a log the whole line,
  // `more` after it (see Display::on_line_with_more).
  void print_with_more(std::string_view text, std::string_view more, LinePriority priority);
  // A line for a summary log alone (see Display::on_summary_line).
  void summarise(std::string_view text, LinePriority priority);
  // Decoration: on the screen only.
  void draw(std::string_view text, bool line_end = true);
  // Texts printed and drawn between the two come in one go; batches may
  // lie inside one another.
  void begin_batch();
  void end_batch();
  // A batch for as long as it lives.
  class Batch {
   public:
    explicit Batch(Console& console) : console_(console) { console_.begin_batch(); }
    ~Batch() { console_.end_batch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Console& console_;
  };
  void bell();
  void tone(int frequency_hz, int ticks);
  // 1 second is 18 ticks, 3 seconds 55, as the board's clock counts them.
  void pause(int seconds);
  void begin_report();
  bool interactive() const;
  void wait_key();
  void restore();
  // True once anything shown or logged could not be written.
  bool output_failed() const;
  OutputErrors output_errors() const;

  const Screen& screen() const { return screen_; }
  Display& display() { return *display_; }

 private:
  Screen screen_;
  std::unique_ptr<Display> display_;
};

}  // namespace listomat

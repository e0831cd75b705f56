// What the console tells the display it drives: each change of the screen
// model, the sounds and waits, and the turn to a stop's or failure's lines.
// A display shows the model on a terminal, writes it to a log, or (in
// tests) only remembers; the rest of the program never knows which.
#pragma once

#include <string_view>

#include "console/screen.h"

namespace listomat {

// How much a printed line matters to the operator reading the log: a step's
// progress, a warning (uploads taken in, a recovery, a put-back, a sort
// made again), or the lines of a stop or failure. A journal files each line
// under it; a summary log keeps the warnings and errors.
enum class LinePriority { Info, Warning, Error };

// The first write that failed on each of a display's streams, as an errno
// (0: none failed). A terminal's one stream counts as the progress stream.
struct OutputErrors {
  int progress = 0;  // the progress lines (standard output)
  int report = 0;    // a stop's and failure's lines (standard error in a log)
};

// What a display is told; the screen model has already been updated when a
// call arrives, so a display can read the new state from `screen`.
class Display {
 public:
  virtual ~Display() = default;
  virtual void on_clear(const Screen& screen) = 0;
  virtual void on_window(const Screen& screen) = 0;
  virtual void on_locate(const Screen& screen) = 0;
  // A text printed (shown and logged) or drawn (`logged` false: screen only),
  // with the priority of the line it is part of.
  virtual void on_print(const Screen& screen, std::string_view text, bool line_end, bool logged,
                        LinePriority priority) = 0;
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
  // What could not be written of what was shown or logged (a full disk, a
  // closed or broken output): the run goes on, and says so in its ending.
  virtual OutputErrors output_errors() const = 0;
  // The texts between a begin and an end come in one go (the held lines of
  // an area prepared ahead): a display may write them out together.
  virtual void on_batch(bool /*begin*/) {}
  // A line for a summary log alone, naming what the full log's lines show
  // (the area a night ended in); neither shown nor in a full log.
  virtual void on_summary_line(std::string_view /*text*/, LinePriority /*priority*/) {}
  // A whole line whose closing words (`more`: the host's reason for a
  // failure) the 80x25 screen has no room for: the screen shows `text`
  // alone, a log and the operator's screen after the run the whole line.
  virtual void on_line_with_more(const Screen& screen, std::string_view text,
                                 std::string_view /*more*/, LinePriority priority) {
    on_print(screen, text, true, true, priority);
  }
};

}  // namespace listomat

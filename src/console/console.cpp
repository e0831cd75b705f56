/*
 * Keeps the screen model and the display in step. An operation that changes the screen goes to the
 * model first and then to the display, which is handed the model already updated and can read the
 * new state from it. Sounds, waits, batches and summary lines pass straight to the display and
 * leave the model alone.
 */
#include "console/console.h"

#include <array>

namespace listomat {

// The console owns the display from here on. It must not be null, since the calls below use it
// unchecked.
Console::Console(std::unique_ptr<Display> display) : display_(std::move(display)) {}

// Whatever way the program ends, the terminal gets its cursor and modes back.
Console::~Console() {
  if (display_) display_->restore();
}

void Console::clear_screen() {
  screen_.clear();
  display_->on_clear(screen_);
}

// The display gets no call for a new colour; it can read it from the model when the next text
// arrives.
void Console::set_colours(int foreground, int background) {
  screen_.set_colours(foreground, background);
}

void Console::locate(int row, int column) {
  screen_.locate(row, column);
  display_->on_locate(screen_);
}

void Console::set_window(int top, int bottom) {
  screen_.set_window(top, bottom);
  display_->on_window(screen_);
}

void Console::restore_window() {
  screen_.restore_window();
  display_->on_window(screen_);
}

void Console::print(std::string_view text, bool line_end, LinePriority priority) {
  screen_.print(text, line_end);
  display_->on_print(screen_, text, line_end, true, priority);
}

void Console::print_with_more(std::string_view text, std::string_view more,
                              LinePriority priority) {
  // The model takes `text` alone, so its cursor moves as if `more` did not exist, whatever a log
  // writes.
  screen_.print(text, true);
  if (more.empty()) {
    display_->on_print(screen_, text, true, true, priority);
  } else {
    display_->on_line_with_more(screen_, text, more, priority);
  }
}

void Console::summarise(std::string_view text, LinePriority priority) {
  display_->on_summary_line(text, priority);
}

void Console::draw(std::string_view text, bool line_end) {
  screen_.print(text, line_end);
  // With `logged` false a log drops the text, so the priority given here carries no weight.
  display_->on_print(screen_, text, line_end, false, LinePriority::Info);
}

void Console::begin_batch() { display_->on_batch(true); }

void Console::end_batch() { display_->on_batch(false); }

void Console::bell() { display_->bell(); }

void Console::tone(int frequency_hz, int ticks) { display_->tone(frequency_hz, ticks); }

// The board's clock ticks 18.2 times a second: 1 second is 18 ticks, 3 are 55.
void Console::pause(int seconds) {
  // 18.2 ticks a second, rounded to the nearest tick (never a half).
  const long long scaled = static_cast<long long>(seconds) * 182;
  // Adding 5 before dividing by 10 rounds to the nearest tick: 2 seconds give 364, then 369, then
  // 36. Division cuts towards zero, so a negative count has 5 subtracted instead.
  display_->pause(static_cast<int>(scaled >= 0 ? (scaled + 5) / 10 : (scaled - 5) / 10));
}

void Console::begin_report() { display_->begin_report(); }

bool Console::interactive() const { return display_->interactive(); }

void Console::wait_key() { display_->wait_key(); }

void Console::restore() { display_->restore(); }

bool Console::output_failed() const {
  const OutputErrors errors = display_->output_errors();
  return errors.progress != 0 || errors.report != 0;
}

OutputErrors Console::output_errors() const { return display_->output_errors(); }

}  // namespace listomat

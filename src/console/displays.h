// The displays of a real run: the terminal, drawn with ANSI sequences, and
// the plain log of a run whose output is redirected, and the choice between
// them for a run's own standard streams.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/cp437.h"
#include "console/display.h"

namespace listomat {

// The terminal display draws with ANSI sequences on `output_fd` (on the
// terminal's alternate screen) and reads keys from `input_fd`; `quiet`
// silences bell and tones.
std::unique_ptr<Display> make_terminal_display(bool quiet, int input_fd, int output_fd,
                                               Charset charset = Charset::Utf8);
// How a log is written.
struct LogSettings {
  // Only what the operator must read: every warning and error line, and
  // the lines for a summary alone (the area a night ended in). Else every
  // line printed.
  bool summary = false;
  // The progress stream (`out`), or the report stream (`err`), is the
  // journal: each line written there is written whole, after the prefix of
  // its priority.
  bool progress_to_journal = false;
  bool report_to_journal = false;
};

// Plain lines: progress to `out`, stop and failure lines to `err`.
std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err,
                                          Charset charset = Charset::Utf8,
                                          const LogSettings& settings = {});
// The same, with the character set asked of `charset` the first time a text
// holds a character that shows differently in UTF-8 and in ASCII, and never
// again: most logs are plain ASCII and never need to know.
std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err,
                                          std::function<Charset()> charset,
                                          const LogSettings& settings = {});

// What the choice of display knows of standard output.
struct OutputFacts {
  bool terminal = false;       // standard output is a terminal
  const char* term = nullptr;  // TERM, null when it is not set
  int rows = 0;                // the terminal's size; 0 when it cannot be told
  int columns = 0;
};

struct DisplayChoice {
  bool terminal = false;  // the terminal display, else the log
  std::string why_log;    // for a terminal that gets the log: the line that says why
};

// The terminal display for a terminal that can show the screen: TERM set and
// not "dumb", and (when its size can be told) at least 80x25; else the log.
DisplayChoice choose_display(const OutputFacts& output);

// Whether a terminal of `rows` by `columns` can show the screen: at least
// 80x25, or of a size that cannot be told (either 0).
bool screen_fits(int rows, int columns);
// The line that tells the operator why the terminal gets plain lines: at the
// start of a run, or (`during_run`) once it shrank in the middle of one.
std::string too_small_line(int rows, int columns, bool during_run);

// The display of a run on this process's standard streams, in the
// environment's character set; a terminal too small for the screen is told
// why it gets the log, in one line on standard error. A log is written as
// `log` says.
std::unique_ptr<Display> make_display(bool quiet, const LogSettings& log = {});

}  // namespace listomat

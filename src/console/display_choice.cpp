/*
 * Decides whether a run draws on the terminal or writes a plain log. make_display gathers the
 * facts about standard output, choose_display judges them without touching the system, and
 * make_display then builds the display chosen.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/displays.h"
#include "console/screen.h"

namespace listomat {

DisplayChoice choose_display(const OutputFacts& output) {
  DisplayChoice choice;
  // The choice starts out as the log with no reason given, so redirected output gets it without a
  // word.
  if (!output.terminal) return choice;
  // A terminal that cannot place its cursor gets lines it can show.
  if (output.term == nullptr || output.term[0] == '\0' || std::strcmp(output.term, "dumb") == 0)
    return choice;
  if (!screen_fits(output.rows, output.columns)) {
    choice.why_log = too_small_line(output.rows, output.columns, false);
    return choice;
  }
  choice.terminal = true;
  return choice;
}

bool screen_fits(int rows, int columns) {
  // One unknown dimension is enough to pass: 0 rows by 40 columns counts as fitting.
  const bool size_known = rows > 0 && columns > 0;
  return !size_known || (rows >= Screen::kRows && columns >= Screen::kCols);
}

std::string too_small_line(int rows, int columns, bool during_run) {
  // Columns come before rows here, the reverse of the parameters: 24 rows by 70 columns reads
  // "70x24".
  return std::string("listomat: the terminal is ") + (during_run ? "now " : "") +
         std::to_string(columns) + "x" + std::to_string(rows) + ", smaller than " +
         std::to_string(Screen::kCols) + "x" + std::to_string(Screen::kRows) + ": plain output";
}

std::unique_ptr<Display> make_display(bool quiet, const LogSettings& log) {
  OutputFacts output;
  output.terminal = isatty(STDOUT_FILENO) != 0;
  output.term = std::getenv("TERM");
  winsize size{};
  // If the size cannot be read, rows and columns stay 0, which screen_fits accepts.
  if (output.terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    output.rows = size.ws_row;
    output.columns = size.ws_col;
  }
  const DisplayChoice choice = choose_display(output);
  if (choice.terminal) {
    return make_terminal_display(quiet, STDIN_FILENO, STDOUT_FILENO, charset_of_environment());
  }
  if (!choice.why_log.empty()) std::fprintf(stderr, "%s\n", choice.why_log.c_str());
  // Reading the locale's files takes longer than a small board's run.
  return make_log_display(stdout, stderr, charset_of_environment, log);
}

}  // namespace listomat

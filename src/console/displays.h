// The displays of a real run: the terminal, drawn with ANSI sequences, and
// the plain log of a run whose output is redirected.
#pragma once

#include <cstdio>
#include <memory>

#include "console/display.h"

namespace listomat {

// Displays. The terminal display draws with ANSI sequences on standard output
// and reads keys from standard input; `quiet` silences bell and tones.
std::unique_ptr<Display> make_terminal_display(bool quiet);
// The same on other descriptors (a pseudo-terminal in tests).
std::unique_ptr<Display> make_terminal_display(bool quiet, int input_fd, int output_fd);
// Plain UTF-8 lines: progress to `out`, stop and failure lines to `err`.
std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err);

}  // namespace listomat

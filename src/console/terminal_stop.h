// Ctrl-Z while the terminal display has the terminal: the shell gets a sane
// terminal back before the run stops, and the display learns that the run was
// continued, so it takes the terminal over again and draws the whole screen.
//
// The SIGTSTP handler does only what is safe in a handler: while the
// display's screen is up it writes a byte string made beforehand (cursor
// shown, scrolling region and colours reset, alternate screen left), puts
// back the terminal modes saved before a key wait changed them, then stops
// the run with SIGTSTP's default action. If the display is in the middle of a
// write, the handler only marks the stop, and the display makes it as soon as
// the write is done, so no sequence is cut in two. SIGCONT marks the run as
// continued; the display does the rest at its next call. One terminal is
// handled at a time, for the whole process.
#pragma once

#include <termios.h>

#include <string_view>

namespace listomat::terminal_stop {

// Installs the handlers of SIGTSTP (unless the run was started with it
// ignored) and SIGCONT. `leave` (at most 63 bytes) is what a stop writes on
// `output_fd` while the screen is up; modes are put back on `input_fd`.
void install(int input_fd, int output_fd, std::string_view leave);
// Puts the dispositions back as they were before install().
void uninstall();

// Whether the display's screen is up on the terminal. A stop takes it down
// (after writing the leave bytes); the display sets it again when it has
// taken the terminal back, inside begin_write() and end_write().
bool on_screen();
void set_on_screen(bool up);

// The modes a stop puts back: those saved before a key wait changed them, or
// none (nullptr) once the wait has put them back itself.
void set_modes_to_restore(const termios* modes);

// Around each write to the terminal: a stop asked in between is made by
// end_write(), once the bytes are out.
void begin_write();
void end_write();

// True once after each continue (the terminal may show anything now).
bool take_continued();

}  // namespace listomat::terminal_stop

// A resize of the terminal while the terminal display has it. The SIGWINCH
// handler only marks the resize; the display acts on it at its next call, and
// within a pause or a key wait: it reads the new size and draws the whole
// screen again (the terminal may have lost or moved what it showed), or goes
// on in plain lines once the screen no longer fits. One terminal is handled
// at a time, for the whole process.
#pragma once

namespace listomat::terminal_resize {

// Installs the SIGWINCH handler; uninstall() puts back what was there before.
void install();
void uninstall();

// True once after each resize since install() or the last call.
bool take_resized();

// A terminal's size; 0 rows and columns when it cannot be told (not a
// terminal, or one that does not know its size).
struct Size {
  int rows = 0;
  int columns = 0;
};
Size size_of(int fd);

}  // namespace listomat::terminal_resize

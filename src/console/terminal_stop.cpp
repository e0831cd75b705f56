#include "console/terminal_stop.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace listomat::terminal_stop {

namespace {

// Everything a handler reads or writes: plain memory and sig_atomic_t flags.
struct State {
  int input_fd = -1;
  int output_fd = -1;
  char leave[64] = {};
  std::size_t leave_size = 0;
  termios modes{};
  volatile sig_atomic_t have_modes = 0;
  volatile sig_atomic_t on_screen = 0;
  volatile sig_atomic_t writing = 0;
  volatile sig_atomic_t stop_asked = 0;
  volatile sig_atomic_t continued = 0;
  bool installed = false;
  bool stop_handled = false;  // false when SIGTSTP was ignored at install()
  struct sigaction old_stop {};
  struct sigaction old_continue {};
};

State g_state;

// Gives the terminal to the shell, stops the run, and returns once it is
// continued. Only async-signal-safe calls.
void stop_now() {
  const int saved_errno = errno;
  const sig_atomic_t was_writing = g_state.writing;
  g_state.writing = 1;  // a second Ctrl-Z meanwhile is this same stop
  if (g_state.on_screen) {
    std::size_t done = 0;
    while (done < g_state.leave_size) {
      const ssize_t n = write(g_state.output_fd, g_state.leave + done, g_state.leave_size - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    g_state.on_screen = 0;
  }
  if (g_state.have_modes) tcsetattr(g_state.input_fd, TCSANOW, &g_state.modes);

  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &by_default, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &stop, &mask);  // inside the handler SIGTSTP is blocked
  raise(SIGTSTP);
  // Continued.
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  g_state.stop_asked = 0;
  g_state.writing = was_writing;
  g_state.continued = 1;
  errno = saved_errno;
}

void on_stop(int) {
  if (g_state.writing) {
    g_state.stop_asked = 1;
    return;
  }
  stop_now();
}

void on_continue(int) { g_state.continued = 1; }

}  // namespace

void install(int input_fd, int output_fd, std::string_view leave) {
  uninstall();
  g_state.input_fd = input_fd;
  g_state.output_fd = output_fd;
  g_state.leave_size = leave.size() < sizeof g_state.leave ? leave.size() : sizeof g_state.leave - 1;
  std::memcpy(g_state.leave, leave.data(), g_state.leave_size);
  g_state.have_modes = 0;
  g_state.on_screen = 0;
  g_state.writing = 0;
  g_state.stop_asked = 0;
  g_state.continued = 0;

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a key wait's poll() still returns, as poll() always does
  sigaction(SIGTSTP, nullptr, &g_state.old_stop);
  g_state.stop_handled = g_state.old_stop.sa_handler != SIG_IGN;
  if (g_state.stop_handled) {
    sa.sa_handler = on_stop;
    sigaction(SIGTSTP, &sa, nullptr);
  }
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, &g_state.old_continue);
  g_state.installed = true;
}

void uninstall() {
  if (!g_state.installed) return;
  if (g_state.stop_handled) sigaction(SIGTSTP, &g_state.old_stop, nullptr);
  sigaction(SIGCONT, &g_state.old_continue, nullptr);
  g_state.installed = false;
  g_state.have_modes = 0;
  g_state.on_screen = 0;
}

bool on_screen() { return g_state.on_screen != 0; }

void set_on_screen(bool up) { g_state.on_screen = up ? 1 : 0; }

void set_modes_to_restore(const termios* modes) {
  g_state.have_modes = 0;  // never half a copy in the handler's sight
  if (modes == nullptr) return;
  g_state.modes = *modes;
  g_state.have_modes = 1;
}

void begin_write() { g_state.writing = 1; }

void end_write() {
  g_state.writing = 0;
  if (g_state.stop_asked) stop_now();
}

bool take_continued() {
  if (!g_state.continued) return false;
  g_state.continued = 0;
  return true;
}

}  // namespace listomat::terminal_stop

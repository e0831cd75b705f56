#include "console/terminal_resize.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <atomic>

namespace listomat::terminal_resize {

namespace {

// Any thread may take the signal; the display reads the mark on its own.
static_assert(std::atomic<int>::is_always_lock_free, "the handler's mark must be lock-free");
std::atomic<int> g_resized{0};
bool g_installed = false;
struct sigaction g_old_resize {};

void on_resize(int) { g_resized.store(1, std::memory_order_relaxed); }

}  // namespace

void install() {
  uninstall();
  g_resized.store(0, std::memory_order_relaxed);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // reads and writes go on; a wait's poll() or sleep returns
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, &g_old_resize);
  g_installed = true;
}

void uninstall() {
  if (!g_installed) return;
  sigaction(SIGWINCH, &g_old_resize, nullptr);
  g_installed = false;
}

bool take_resized() { return g_resized.exchange(0, std::memory_order_relaxed) != 0; }

Size size_of(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

}  // namespace listomat::terminal_resize

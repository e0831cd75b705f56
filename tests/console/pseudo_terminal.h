// A pseudo-terminal for the terminal tests: the test holds both ends and
// reads what the program shows from the master. Where none can be made (no
// /dev/pts in a container or a build chroot), `why_not` says why, and a test
// skips with it: `if (!pty.made()) GTEST_SKIP() << pty.why_not;`.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace listomat {

struct Pty {
  // A terminal of `rows` by `columns`; 0 leaves the size as the system sets it.
  Pty(int rows = 0, int columns = 0) {
    if (!open_both()) return;
    if (rows > 0) resize(rows, columns);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool made() const { return slave >= 0; }

  // As a terminal window does when it is resized: the program in the
  // foreground gets SIGWINCH.
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    EXPECT_EQ(ioctl(master, TIOCSWINSZ, &size), 0) << std::strerror(errno);
  }
  // What the program wrote, waiting up to `ms` for the first bytes.
  std::string read_some(int ms) {
    std::string bytes;
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, bytes.empty() ? ms : 20) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1;
  int slave = -1;
  std::string name;
  std::string why_not;  // set when no pseudo-terminal could be made

 private:
  bool open_both() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return give_up("posix_openpt", errno);
    if (grantpt(master) != 0) return give_up("grantpt", errno);
    if (unlockpt(master) != 0) return give_up("unlockpt", errno);
    const char* slave_name = ptsname(master);
    if (slave_name == nullptr) return give_up("ptsname", errno);
    slave = open(slave_name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
      const int error = errno;
      return give_up(std::string("open ") + slave_name, error);
    }
    name = slave_name;
    return true;
  }
  bool give_up(const std::string& step, int error) {
    why_not = "no pseudo-terminal to be had: " + step + ": " + std::strerror(error);
    if (master >= 0) close(master);
    master = -1;
    return false;
  }
};

}  // namespace listomat

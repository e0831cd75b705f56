#include "run/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "console/console.h"
#include "console/displays.h"
#include "io/host_file_system.h"
#include "io/interrupt.h"
#include "run/command_line.h"
#include "run/driver.h"

namespace listomat {

namespace {

Console* g_console = nullptr;

void restore_terminal() {
  if (g_console != nullptr) g_console->restore();
}

void on_signal(int signal_number) { request_interrupt(signal_number); }

std::string host_cwd() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw std::invalid_argument("cannot read the current directory");
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one that is missing.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

int program_main(const std::vector<std::string>& args, const FileSystemWrapper& wrap) {
  CommandLine cl;
  DriveMap drives;
  DosCwd cwd;
  try {
    cl = parse_command_line(args);
    if (cl.help) {
      std::cout << usage_text();
      return kExitNormal;
    }
    if (cl.version) {
      std::cout << "LISTOMAT 2.0\n";
      return kExitNormal;
    }
    const std::string here = host_cwd();
    if (cl.drives.empty()) cl.drives.emplace_back('C', here);
    for (const auto& [letter, dir] : cl.drives) drives.add(letter, dir);
    cwd = dos_cwd_for(drives, here);
  } catch (const std::exception& e) {
    std::cerr << "listomat: " << e.what() << "\n";
    return kExitUsage;
  }

  HostFileSystem host(drives);
  std::unique_ptr<FileSystem> wrapped = wrap ? wrap(host) : nullptr;
  FileSystem& fs = wrapped ? *wrapped : host;

  Console console(make_display(cl.quiet));
  g_console = &console;
  static bool restore_registered = false;
  if (!restore_registered) {
    std::atexit(restore_terminal);
    restore_registered = true;
  }

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a pause or key wait ends at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed terminal is asked to end the run as a SIGTERM is; a reader of
  // the log that went away (a pipe closed early) must not end it at all.
  sigaction(SIGHUP, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const int status = run_listomat(fs, cwd, console, cl.tail);
  console.restore();
  g_console = nullptr;
  return status;
}

}  // namespace listomat

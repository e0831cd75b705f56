#include "run/program.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// One line of a log that begins with the local date and time, as
// "2026-12-24 03:00:01 ", so that runs are easy to find and to filter.
bool stamped_line(std::FILE* out, const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  const bool written = std::fprintf(out, "%s%s\n", stamp, text.c_str()) > 0;
  return std::fflush(out) == 0 && written;
}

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
  // Each area allocates and frees buffers of a listing's size: they stay in
  // the heap for the next area instead of going back to the host and being
  // asked for again each time. What is kept is bounded by the areas in
  // flight, never by the board.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
  CommandLine cl;
  DriveMap drives;
  DosCwd cwd;
  try {
    cl = parse_command_line(args);
    if (cl.help) {
      std::fputs(usage_text().c_str(), stdout);
      std::fflush(stdout);
      return kExitNormal;
    }
    if (cl.version) {
      std::fputs("LISTOMAT 2.0\n", stdout);
      std::fflush(stdout);
      return kExitNormal;
    }
    const std::string here = host_cwd();
    if (cl.drives.empty()) cl.drives.emplace_back('C', here);
    for (const auto& [letter, dir] : cl.drives) drives.add(letter, dir);
    cwd = dos_cwd_for(drives, here);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listomat: %s\n", e.what());
    return kExitUsage;
  }

  HostFileSystem host(drives);
  std::unique_ptr<FileSystem> wrapped = wrap ? wrap(host) : nullptr;
  FileSystem& fs = wrapped ? *wrapped : host;

  const bool redirected = !isatty(STDOUT_FILENO);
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

  // A log gathers night after night: its first and last lines of a run say
  // which night it was and how it ended.
  const auto started = std::chrono::steady_clock::now();
  bool logged = !redirected || stamped_line(stdout, "LISTOMAT 2.0 begins in " + cwd.current_directory());
  RunOutcome outcome;
  // Areas prepared ahead on a few threads of their own: their flushes share
  // the disk's time, while everything anyone sees comes in area order. As
  // many areas ahead as the in-progress record allows keep the threads busy
  // while the run's own thread takes the turns.
  RunOptions options;
  options.areas_ahead = 7;
  options.preparing_threads = 4;
  int status = run_listomat(fs, cwd, console, cl.tail, &outcome, options);
  console.restore();
  g_console = nullptr;
  if (redirected) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.2f s", seconds);
    logged &= stamped_line(stdout, "LISTOMAT ends: " + outcome.ending + ", exit status " +
                                       std::to_string(status) + "; " +
                                       std::to_string(outcome.areas) +
                                       (outcome.areas == 1 ? " area: " : " areas: ") +
                                       std::to_string(outcome.resorted) + " re-sorted, " +
                                       std::to_string(outcome.copied) + " copied, " +
                                       std::to_string(outcome.skipped) + " skipped; " + took);
  }
  if (!logged && status == kExitNormal) status = kExitOutputFailed;
  return status;
}

}  // namespace listomat

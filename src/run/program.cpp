#include "run/program.h"

#include <fcntl.h>
#include <malloc.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "board/titles.h"
#include "console/console.h"
#include "console/displays.h"
#include "console/journal.h"
#include "io/host_file_system.h"
#include "io/interrupt.h"
#include "io/tuning.h"
#include "run/command_line.h"
#include "run/driver.h"

namespace listomat {

namespace {

Console* g_console = nullptr;

// How a night spreads its work: the threads that sort areas ahead of their
// turn and make the flushes, the areas sorted ahead, and the areas named
// that may wait for their flushes together. On a disk many flushes in
// flight at once are committed together, so threads that mostly wait gain;
// on tmpfs a flush costs nothing and the threads share the processors, so a
// few do best (doc/benchmarks.md has the figures).
struct NightShape {
  int threads = 4;
  int ahead = 7;
  int landing = 16;
  bool one_heap = false;  // the threads share one heap
};
constexpr int kDiskThreads = 16;
constexpr int kMemoryThreads = 4;
// Areas sorted ahead: one for each thread, and at least seven, which keep
// four threads busy while the run's own thread takes the turns.
constexpr int kLeastAhead = 7;

// The threads a report reads areas ahead on, at most: its time goes to the
// host looking up each file's size, which scales with the processors.
constexpr unsigned kReportThreads = 8;

void restore_terminal() {
  if (g_console != nullptr) g_console->restore();
}

void on_signal(int signal_number) { request_interrupt(signal_number); }

// Which of the standard streams is the journal: there each line begins
// with its priority, and carries no date and time (the journal has them).
struct Streams {
  bool out_to_journal = false;
  bool err_to_journal = false;
};

// A line of the program's own on standard error: a bad command line, a
// stream that failed.
void say_on_stderr(const Streams& streams, const std::string& text) {
  std::string line(streams.err_to_journal ? journal_prefix(LinePriority::Error) : "");
  line += text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void complain(const Streams& streams, const std::string& text) {
  say_on_stderr(streams, "listomat: " + text);
}

// The errno of a write that failed, or EIO when the library kept none.
int write_error() { return errno != 0 ? errno : EIO; }

// The help or version text on standard output: exit status 1 with a word
// on standard error when it could not be written.
int write_text(const std::string& text, const Streams& streams) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return kExitNormal;
  complain(streams, std::string("writing to standard output failed: ") +
                        std::strerror(write_error()));
  return kExitHelpNotWritten;
}

// A first or last line of a night's log. In a file it begins with the local
// date and time, as "2026-12-24 03:00:01 ", so that nights are easy to find
// and to filter. Gives 0, or the errno of the write that failed.
int log_line(const Streams& streams, LinePriority priority, const std::string& text) {
  std::string line(journal_prefix(priority));
  if (!streams.out_to_journal) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    line = stamp;
  }
  line += text + "\n";
  errno = 0;
  const bool written = std::fputs(line.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : write_error();
}

std::string host_cwd() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw std::invalid_argument("cannot read the current directory");
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Whether the host directory lies on a file system held in memory.
bool in_memory(const std::string& directory) {
  struct statfs st {};
  return ::statfs(directory.c_str(), &st) == 0 &&
         (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

// The shape of the night whose board lies in `here`, where the run starts:
// --threads when given, else as measured best for a disk or tmpfs.
NightShape night_shape(const CommandLine& cl, const std::string& here) {
  NightShape shape;
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  const bool memory = in_memory(here);
  if (cl.threads != 0) {
    shape.threads = cl.threads;
  } else if (memory) {
    shape.threads = std::clamp(processors, 1, kMemoryThreads);
  } else {
    shape.threads = kDiskThreads;
  }
  shape.ahead = std::max(shape.threads, kLeastAhead);
  // Threads beyond a few that mostly wait for a disk share one heap: what
  // each keeps of its buffers for the next area would otherwise grow with
  // them. On tmpfs, where they share the processors, the heap's lock costs
  // more than the memory it saves.
  shape.one_heap = !memory && shape.threads > kMemoryThreads;
  return shape;
}

// What the command line asks for, and the drives and the DOS current
// directory it gives; throws std::invalid_argument with a one-line message.
struct Invocation {
  CommandLine cl;
  DriveMap drives;
  DosCwd cwd;
  std::string here;  // the host's current directory
};

void map_drives(Invocation& how) {
  how.here = host_cwd();
  const std::string& here = how.here;
  if (how.cl.drives.empty()) how.cl.drives.emplace_back('C', here);
  for (const auto& [letter, dir] : how.cl.drives) how.drives.add(letter, dir);
  how.cwd = dos_cwd_for(how.drives, here);
}

void catch_signals() {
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
}

// A run between the first and last lines of its log when the output is one:
// a log gathers night after night, and those lines say which night it was
// and how it ended. `run` gives the exit status and the last line, to which
// the time taken is added. With `end_on_terminal`, a normal end on a
// terminal shows that line too, below the ending the shell's screen gets
// back, since the screen itself has no room for it. A stream that could not
// be written is named on standard error, unless standard error is the one.
int run_logged(Console& console, const Streams& streams, const std::string& first_line,
               bool end_on_terminal, const std::function<int(std::string& last_line)>& run) {
  const bool redirected = !isatty(STDOUT_FILENO);
  const auto started = std::chrono::steady_clock::now();
  int log_failure = 0;
  if (redirected) log_failure = log_line(streams, LinePriority::Info, first_line);
  std::string last_line;
  int status = run(last_line);
  console.restore();
  g_console = nullptr;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char took[32];
  std::snprintf(took, sizeof took, "; %.2f s", seconds);
  if (redirected) {
    const LinePriority priority = status == kExitNormal ? LinePriority::Info : LinePriority::Error;
    const int failed = log_line(streams, priority, last_line + took);
    if (log_failure == 0) log_failure = failed;
  } else if (end_on_terminal && status == kExitNormal) {
    errno = 0;
    const bool written = std::fputs((last_line + took + "\n").c_str(), stdout) >= 0;
    if (std::fflush(stdout) != 0 || !written) log_failure = write_error();
  }
  if (log_failure != 0 && status == kExitNormal) status = kExitOutputFailed;
  const OutputErrors errors = console.output_errors();
  const int progress_failure = errors.progress != 0 ? errors.progress : log_failure;
  if (progress_failure != 0 && errors.report == 0) {
    complain(streams, std::string(redirected ? "writing the log" : "writing the screen") +
                          " to standard output failed: " + std::strerror(progress_failure));
  }
  return status;
}

// The night itself.
int run_night(FileSystem& fs, const DosCwd& cwd, Console& console, const CommandLine& cl,
              const NightShape& shape, const Streams& streams) {
  const std::string first_line =
      std::string("LISTOMAT ") + kVersionNumber + " begins in " + cwd.current_directory();
  return run_logged(console, streams, first_line, true, [&](std::string& last_line) {
    RunOutcome outcome;
    // Areas prepared ahead on threads of their own, and the flushes of the
    // areas named made there: they share the disk's time, while everything
    // anyone sees comes in area order.
    if (shape.one_heap) ::mallopt(M_ARENA_MAX, 1);
    RunOptions options;
    options.areas_ahead = shape.ahead;
    options.preparing_threads = shape.threads;
    options.areas_landing = shape.landing;
    options.new_files = cl.new_files;
    const int status = run_listomat(fs, cwd, console, cl.tail, &outcome, options);
    last_line = ending_line(outcome, status);
    return status;
  });
}

// What a check learns of the host: the drives whose directory is not there,
// and the room of a DOS directory's file system: the bytes free as df shows
// them (Avail), its device and its block size.
CheckHost host_facts(HostFileSystem& host, const Invocation& how) {
  const DriveMap& drives = how.drives;
  CheckHost facts;
  for (const auto& [letter, directory] : drives.drives()) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) facts.missing_drives.emplace_back(letter, directory);
  }
  facts.room = [&host](const std::string& directory) -> std::optional<Room> {
    try {
      const std::string dos = directory.back() == '\\' ? directory : directory + "\\";
      const std::string where = host.locate(dos).host_path();
      struct statvfs room {};
      struct stat st {};
      if (::statvfs(where.c_str(), &room) != 0 || ::stat(where.c_str(), &st) != 0) {
        return std::nullopt;
      }
      return Room{static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize,
                  static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(room.f_frsize)};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  const NightShape shape = night_shape(how.cl, how.here);
  facts.areas_in_flight = shape.ahead + 1;
  facts.areas_landing = shape.landing;
  return facts;
}

// A check of the board: plain lines, on a terminal as in a log, for no
// screen is drawn; in a log between a first and a last line as a night's.
int run_check(HostFileSystem& host, FileSystem& fs, const Invocation& how, Console& console,
              const Streams& streams) {
  const std::string first_line = std::string("LISTOMAT ") + kVersionNumber +
                                 " checks the board in " + how.cwd.current_directory();
  return run_logged(console, streams, first_line, false, [&](std::string& last_line) {
    CheckOutcome outcome;
    const int status =
        check_listomat(fs, how.cwd, console, how.cl.tail, host_facts(host, how), &outcome);
    last_line = "LISTOMAT check ends: exit status " + std::to_string(status) + "; " +
                std::to_string(outcome.problems) +
                (outcome.problems == 1 ? " problem, " : " problems, ") +
                std::to_string(outcome.warnings) + (outcome.warnings == 1 ? " warning" : " warnings");
    return status;
  });
}

// A report of the board: plain lines as a check's, between a first and a
// last line in a log; JSON Lines alone, with no line of the log's own.
int run_report(FileSystem& fs, const Invocation& how, Console& console, const Streams& streams) {
  ReportRequest request;
  request.form = *how.cl.report;
  request.new_files = how.cl.new_files;
  request.ignore_list = how.cl.ignore_list;
  request.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kReportThreads));
  ReportOutcome outcome;
  if (request.form == ReportForm::Json) {
    int status = report_listomat(fs, how.cwd, console, how.cl.tail, request, &outcome);
    console.restore();
    g_console = nullptr;
    const OutputErrors errors = console.output_errors();
    if (errors.progress != 0 && errors.report == 0) {
      complain(streams, std::string("writing the report to standard output failed: ") +
                            std::strerror(errors.progress));
    }
    return status;
  }
  const std::string first_line = std::string("LISTOMAT ") + kVersionNumber +
                                 " reports on the board in " + how.cwd.current_directory();
  return run_logged(console, streams, first_line, false, [&](std::string& last_line) {
    const int status = report_listomat(fs, how.cwd, console, how.cl.tail, request, &outcome);
    last_line = "LISTOMAT report ends: exit status " + std::to_string(status) + "; " +
                std::to_string(outcome.findings) +
                (outcome.findings == 1 ? " finding, " : " findings, ") +
                std::to_string(outcome.several_areas) +
                (outcome.several_areas == 1 ? " name" : " names") + " listed in several areas";
    return status;
  });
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

namespace {

// The optimisations the benchmark asks a run to go without (see tuning.h).
void tune() {
  if (const char* without = std::getenv("LISTOMAT_WITHOUT")) switch_off(without);
  if (!tuning().heap_kept) return;
  // Each area allocates and frees buffers of a listing's size: they stay in
  // the heap for the next area instead of going back to the host and being
  // asked for again each time. What is kept is bounded by the areas in
  // flight, never by the board.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace

int program_main(const std::vector<std::string>& args, const FileSystemWrapper& wrap) {
  const Streams streams{is_journal_stream(STDOUT_FILENO), is_journal_stream(STDERR_FILENO)};
  Invocation how;
  try {
    tune();
    how.cl = parse_command_line(args);
    if (how.cl.help) return write_text(usage_text(), streams);
    if (how.cl.version) return write_text(version_text(), streams);
    // The report the nightly unit runs after the night, when it is asked for.
    if (how.cl.report_off) return kExitNormal;
    map_drives(how);
  } catch (const std::exception& e) {
    complain(streams, e.what());
    say_on_stderr(streams, "Try 'listomat --help' for more information.");
    return kExitUsage;
  }

  HostFileSystem host(how.drives);
  std::unique_ptr<FileSystem> wrapped = wrap ? wrap(host) : nullptr;
  FileSystem& fs = wrapped ? *wrapped : host;

  LogSettings log;
  log.summary = how.cl.summary;
  log.progress_to_journal = streams.out_to_journal;
  log.report_to_journal = streams.err_to_journal;
  // A check or a report draws no screen: its lines are what it tells, on a
  // terminal too.
  Console console(how.cl.check || how.cl.report ? make_log_display(stdout, stderr, charset_of_environment, log)
                               : make_display(how.cl.quiet, log));
  g_console = &console;
  static bool restore_registered = false;
  if (!restore_registered) {
    std::atexit(restore_terminal);
    restore_registered = true;
  }
  catch_signals();
  if (how.cl.check) return run_check(host, fs, how, console, streams);
  if (how.cl.report) return run_report(fs, how, console, streams);
  return run_night(fs, how.cwd, console, how.cl, night_shape(how.cl, how.here), streams);
}

}  // namespace listomat

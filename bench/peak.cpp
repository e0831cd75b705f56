// listomat-peak: runs a command and writes its peak resident memory, in
// kilobytes, to a file, for machines without a time program that reports it;
// with --seconds, also how long the command took, from just before it was
// started to its end, so that no shell's own work is counted with it.
// Usage: listomat-peak [--seconds SECONDSFILE] OUTFILE COMMAND [ARGS...]; the
// exit status is the command's (128 + the signal if a signal ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

double now_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) std::cerr << "listomat-peak: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const char* seconds_file = nullptr;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--seconds") == 0) {
    seconds_file = argv[2];
    first = 3;
  }
  if (argc < first + 2) {
    std::cerr << "Usage: listomat-peak [--seconds SECONDSFILE] OUTFILE COMMAND [ARGS...]\n";
    return 2;
  }
  const char* peak_file = argv[first];
  char** command = argv + first + 1;
  const double started = now_seconds();
  const pid_t child = ::fork();
  if (child < 0) {
    std::cerr << "listomat-peak: fork: " << std::strerror(errno) << "\n";
    return 2;
  }
  if (child == 0) {
    ::execvp(command[0], command);
    std::cerr << "listomat-peak: cannot run " << command[0] << ": " << std::strerror(errno) << "\n";
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::cerr << "listomat-peak: wait4: " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  const double took = now_seconds() - started;
  // Linux counts the peak in kilobytes.
  if (!write_file(peak_file, std::to_string(usage.ru_maxrss) + "\n")) return 2;
  if (seconds_file != nullptr) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << took << "\n";
    if (!write_file(seconds_file, text.str())) return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

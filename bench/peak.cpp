// listomat-peak: runs a command and writes its peak resident memory, in
// kilobytes, to a file, for machines without a time program that reports it.
// Usage: listomat-peak OUTFILE COMMAND [ARGS...]; the exit status is the
// command's (128 + the signal if a signal ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "Usage: listomat-peak OUTFILE COMMAND [ARGS...]\n";
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::cerr << "listomat-peak: fork: " << std::strerror(errno) << "\n";
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::cerr << "listomat-peak: cannot run " << argv[2] << ": " << std::strerror(errno) << "\n";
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
  std::ofstream out(argv[1], std::ios::trunc);
  out << usage.ru_maxrss << "\n";  // Linux counts it in kilobytes
  if (!out) {
    std::cerr << "listomat-peak: cannot write " << argv[1] << "\n";
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

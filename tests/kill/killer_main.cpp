// listomat_killer: the program with every file operation counted, for the
// kill-and-rerun test. It is a test tool, not the product binary.
//
//   listomat_killer N ARGS...        runs LISTOMAT with ARGS and kills itself
//                                    with SIGKILL just before file operation N
//                                    (N = 0: never; a run that ends before
//                                    operation N ends normally and, with
//                                    LISTOMAT_OPS_FILE set, writes its count
//                                    there as --count does)
//   listomat_killer --count ARGS...  runs LISTOMAT with ARGS and, as it ends,
//                                    writes the number of file operations made
//                                    as one decimal line to the file named by
//                                    LISTOMAT_OPS_FILE, or to standard error
//                                    when that is not set
//
// With LISTOMAT_TRACE_OPS set (to anything), each operation is also written
// to standard error as it starts: its number and what it is.
//
// The exit status is the program's own. Operations are numbered as the
// fault-injecting file system numbers them: every file system call and every
// call on a file it opened.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "run/program.h"
#include "support/faulty_file_system.h"

namespace {

int usage() {
  std::cerr << "usage: listomat_killer N ARGS...\n"
               "       listomat_killer --count ARGS...\n";
  return 64;
}

// A whole non-negative decimal number, or -1.
long parse_number(const char* text) {
  if (*text == '\0') return -1;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || n < 0) return -1;
  return n;
}

bool report_count(long operations) {
  const char* path = std::getenv("LISTOMAT_OPS_FILE");
  if (path == nullptr || *path == '\0') {
    std::cerr << operations << "\n";
    return true;
  }
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  const bool written = std::fprintf(out, "%ld\n", operations) > 0;
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const bool counting = std::string(argv[1]) == "--count";
  const long kill_at = counting ? 0 : parse_number(argv[1]);
  if (kill_at < 0) return usage();
  const std::vector<std::string> args(argv + 2, argv + argc);

  // The wrapping file system goes when program_main returns, so the hook
  // keeps the latest operation number for the count.
  long operations = 0;
  const bool trace = std::getenv("LISTOMAT_TRACE_OPS") != nullptr;
  const int status = listomat::program_main(args, [&](listomat::FileSystem& host) {
    auto fs = std::make_unique<listomat::FaultyFileSystem>(host);
    fs->set_hook([kill_at, trace, &operations](long n, const std::string& what) {
      operations = n;
      if (trace) std::cerr << n << " " << what << "\n";
      if (n == kill_at) {
        // What the run has printed so far reaches its log before the kill.
        std::fflush(nullptr);
        ::kill(::getpid(), SIGKILL);
      }
    });
    return std::unique_ptr<listomat::FileSystem>(std::move(fs));
  });
  // A run whose areas are prepared ahead may make one operation more or less
  // than the clean run, so one that ends before its kill says how many it made.
  const bool reporting = counting || std::getenv("LISTOMAT_OPS_FILE") != nullptr;
  if (reporting && !report_count(operations)) {
    std::perror("listomat_killer: LISTOMAT_OPS_FILE");
    return 70;
  }
  return status;
}

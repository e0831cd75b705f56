// The program as a whole: command line, host drives, display and signals
// around the driver. main() calls it; a test harness can call it too and put
// its own file system between the run and the host drives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/file_system.h"

namespace listomat {

// Wraps the host file system, e.g. in one that counts its operations.
using FileSystemWrapper = std::function<std::unique_ptr<FileSystem>(FileSystem& host)>;

// Opens /dev/null on each of standard input, output and error that is closed,
// so no file the run opens takes one of their numbers and gets the log.
void open_missing_standard_streams();

// Runs LISTOMAT with the words after the program name; returns the exit status.
int program_main(const std::vector<std::string>& args, const FileSystemWrapper& wrap = {});

}  // namespace listomat

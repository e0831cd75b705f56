// Small boards for tests: configuration text, area records and listings, put
// into an in-memory file system or a host directory, and runs of the program
// on them, in process or as the built binary.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "run/driver.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_display.h"

namespace listomat::test {

constexpr char kMarker = '\x02';

// One 256-byte area record with the access word and the directory text.
std::string area_record(std::int16_t access_word, const std::string& directory);

// The twelve configuration items, one per line with CR LF.
struct ConfigItems {
  std::string data_directory = "C:\\BBS\\";
  std::string skip_level = "100";
  std::string first_cdrom = "0";
  std::string last_cdrom = "0";
  std::string cdrom_directory = "NONE";
  std::string header_lines = "2";
  std::string master_header = "C:\\BBS\\HEADER.TXT";
  std::string master_list = "C:\\BBS\\ALLFILES.TXT";
  std::string backup_policy = "YES";
  std::string text() const;
};

// Lines joined with CR LF, each line ended.
std::string crlf(const std::vector<std::string>& lines);

struct RunResult {
  int status = 0;
  std::string log;                  // everything printed
  std::string warnings;             // the lines printed as warnings
  std::string errors;               // and as errors
  std::vector<std::string> events;  // bells, tones, pauses
  RunOutcome outcome;               // how a night ended, what it counted
};

// Runs the whole program in process on `fs` from the DOS current directory
// `cwd_dir` of drive C (e.g. "\BBS"), with the command tail `tail`.
// Re-sorted areas are prepared ahead as the program does, but on the run's
// own thread, so a run's operations come in the same order every time; with
// `sequential`, none is prepared ahead: each area is worked on step by step
// in its turn.
RunResult run_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                        const RunOptions& options = {});
inline RunOptions sequential() { return RunOptions{0, 0}; }
// Checks the board (listomat --check) in process on `fs`, as run_in_memory
// runs a night.
RunResult check_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                          const CheckHost& host = {});

// Reports on the board (listomat --report) in process on `fs`, as
// run_in_memory runs a night.
RunResult report_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                           const ReportRequest& request = {});

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built binary with `args` in host directory `cwd`, standard input
// from /dev/null, standard output and error captured.
ProcessResult run_binary(const std::vector<std::string>& args, const std::string& cwd);

// A board on drive C of an in-memory file system: the configuration in
// C:\BBS\LISTOMAT.CFG, the area file and master header in C:\BBS, and each
// area's directory with its listing.
struct MemoryBoard {
  MemoryBoard();
  // Adds an area: its record, and its listing when `listing` is given.
  void add_area(std::int16_t access_word, const std::string& directory,
                const std::string* listing = nullptr);
  void add_area(std::int16_t access_word, const std::string& directory, const std::string& listing) {
    add_area(access_word, directory, &listing);
  }
  // Writes the configuration and area file, then runs from C:\BBS.
  RunResult run();
  // The same, with every file operation going through `through` (which
  // wraps `fs`).
  RunResult run_through(FileSystem& through);
  // Runs through `through`, killed at the `nth` operation named `at`: just
  // before it, or once it has been made (a failed one does not count); then
  // the host keeps everything, as after a kill. The number of such
  // operations the run reached.
  int run_killed_at(FaultyFileSystem& through, const std::string& at, int nth, FaultTiming when);
  void prepare();
  // Writes the configuration and area file, then checks the board from C:\BBS.
  RunResult check(const CheckHost& host = {});
  // The same for a report of the board.
  RunResult report(const ReportRequest& request = {});
  std::string listing(const std::string& directory) const { return fs.get(directory + "SFFILES.BBS"); }
  std::string backup(const std::string& directory) const { return fs.get(directory + "FILE_LST.OLD"); }

  MemoryFileSystem fs{"CD"};
  RunOptions options;  // how the run prepares areas ahead
  ConfigItems config;
  std::string records;
  std::string header = "Master header\r\n";
};

// Every file of an in-memory file system with its bytes.
std::map<std::string, std::string> files_of(const MemoryFileSystem& fs);
// Every name under the host directory `root` with what it is: for a file
// its bytes, size, file number, mode and change times; a run that changes
// nothing leaves each of them as it was.
std::map<std::string, std::string> host_files(const std::string& root);
// The operations a run through `fs` makes (as FaultyFileSystem names them),
// each once, in the order first made; `run` is the run through `counting`.
std::vector<std::string> operations_of(FileSystem& fs,
                                       const std::function<void(FileSystem& counting)>& run);

// A listing read back as the re-sort reads it: its header lines, and its
// entries with their continuation lines joined; empty lines are not entries.
struct ListingEntries {
  std::vector<std::string> headers;
  std::multiset<std::string> entries;
  bool operator==(const ListingEntries& o) const {
    return headers == o.headers && entries == o.entries;
  }
};
ListingEntries read_entries(const std::string& listing, std::size_t header_lines);
// What is different between two entry sets, briefly.
std::string entry_difference(const ListingEntries& want, const ListingEntries& got);

// Success when every message stands in `log`, each after the one before.
::testing::AssertionResult appear_in_order(const std::string& log,
                                           const std::vector<std::string>& messages);

// A fresh host directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` to `relative` (directories made as needed).
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace listomat::test

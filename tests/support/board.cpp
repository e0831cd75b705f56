/*
 * Sets up boards in memory or in a temporary directory, runs the program on them and gathers what
 * it did. MemoryBoard collects area records and configuration items, and prepare() turns them into
 * files just before a run. The in-process runs, checks and reports all pass through recorded(),
 * which supplies a recording console and copies its records into the result. run_binary() starts
 * the real executable instead and captures its exit status and output. The remaining helpers take
 * snapshots of files or compare logs and listings.
 */
#include "support/board.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run/driver.h"

extern char** environ;

namespace listomat::test {

std::string area_record(std::int16_t access_word, const std::string& directory) {
  std::string r(256, '\0');
  auto w = static_cast<std::uint16_t>(access_word);
  r[0] = static_cast<char>(w & 0xff);
  r[1] = static_cast<char>(w >> 8);
  r[43] = static_cast<char>(directory.size());
  r.replace(44, directory.size(), directory);
  return r;
}

// Items are known by their position, so the order here is the format: counted from 1, the CD-ROM
// range is items 6 and 7.
std::string ConfigItems::text() const {
  return crlf({"Reserved one", "Reserved two", "0", data_directory, skip_level, first_cdrom,
               last_cdrom, cdrom_directory, header_lines, master_header, master_list,
               backup_policy});
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

namespace {

// Runs `run` on a console that records what it is asked, from the DOS
// current directory `cwd_dir` of drive C.
RunResult recorded(const std::string& cwd_dir,
                   const std::function<int(Console&, const DosCwd&)>& run) {
  auto display = std::make_unique<RecordingDisplay>();
  // Kept because the move below empties display; the pointer is good only while the console lives,
  // so the records are copied out before returning.
  RecordingDisplay* rec = display.get();
  Console console(std::move(display));
  DosCwd cwd;
  cwd.drive = 'C';
  cwd.dirs['C'] = cwd_dir;
  RunResult r;
  r.status = run(console, cwd);
  r.log = rec->log;
  r.warnings = rec->warnings;
  r.errors = rec->errors;
  r.events = rec->events;
  return r;
}

}  // namespace

RunResult run_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                        const RunOptions& options) {
  RunOutcome outcome;
  RunResult r = recorded(cwd_dir, [&](Console& console, const DosCwd& cwd) {
    return run_listomat(fs, cwd, console, tail, &outcome, options);
  });
  // The run has filled the local outcome through its pointer by now; checks and reports leave this
  // field at its default.
  r.outcome = outcome;
  return r;
}

RunResult check_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                          const CheckHost& host) {
  return recorded(cwd_dir, [&](Console& console, const DosCwd& cwd) {
    return check_listomat(fs, cwd, console, tail, host);
  });
}

std::map<std::string, std::string> files_of(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& path : fs.files()) files[path] = fs.get(path);
  return files;
}

// Describes each entry below root by inode, mode, size and times, plus the bytes of regular files,
// so a file replaced by an identical copy still shows as changed. The access time is left out, so
// mere reading does not. lstat describes a symbolic link itself, not its target.
std::map<std::string, std::string> host_files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
                       std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) +
                       " " + std::to_string(st.st_mtime) + " " + std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      what += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    files[entry.path().lexically_relative(root).string()] = what;
  }
  return files;
}

std::vector<std::string> operations_of(FileSystem& fs,
                                       const std::function<void(FileSystem& counting)>& run) {
  std::vector<std::string> operations;
  FaultyFileSystem counting(fs);
  counting.set_hook([&](long, const std::string& what) {
    // Repeats are dropped by a search rather than a set, which keeps the operations in the order
    // they first occurred.
    if (std::find(operations.begin(), operations.end(), what) == operations.end()) {
      operations.push_back(what);
    }
  });
  run(counting);
  return operations;
}

RunResult report_in_memory(FileSystem& fs, const std::string& cwd_dir, const std::string& tail,
                           const ReportRequest& request) {
  return recorded(cwd_dir, [&](Console& console, const DosCwd& cwd) {
    return report_listomat(fs, cwd, console, tail, request);
  });
}

MemoryBoard::MemoryBoard() { fs.add_directory("C:\\BBS"); }

// Areas are numbered in the order they are added. Without a listing only the record is made, and
// no directory; with one, the path must end in a backslash, since the file name is appended as it
// is.
void MemoryBoard::add_area(std::int16_t access_word, const std::string& directory,
                           const std::string* listing) {
  records += area_record(access_word, directory);
  if (listing == nullptr) return;
  // Every directory on the way, without its trailing backslash.
  for (std::size_t i = 3; i < directory.size(); ++i) {
    if (directory[i] == '\\') fs.add_directory(directory.substr(0, i));
  }
  fs.put(directory + "SFFILES.BBS", *listing);
}

// Every run, check and report of the board calls this again, so the configuration and area file
// are rewritten each time. A test that removes or alters either must call run_in_memory itself. A
// header file already on the board is kept.
void MemoryBoard::prepare() {
  fs.put("C:\\BBS\\LISTOMAT.CFG", config.text());
  fs.put("C:\\BBS\\SFFAREA.DAT", records);
  if (!fs.has("C:\\BBS\\HEADER.TXT")) fs.put("C:\\BBS\\HEADER.TXT", header);
}

RunResult MemoryBoard::run() { return run_through(fs); }

RunResult MemoryBoard::check(const CheckHost& host) {
  prepare();
  return check_in_memory(fs, "\\BBS", "listomat.cfg", host);
}

RunResult MemoryBoard::report(const ReportRequest& request) {
  prepare();
  return report_in_memory(fs, "\\BBS", "listomat.cfg", request);
}

RunResult MemoryBoard::run_through(FileSystem& through) {
  // Writes to the board directly, so a hook on the wrapper does not see the preparation.
  prepare();
  return run_in_memory(through, "\\BBS", "listomat.cfg", options);
}

// Cuts the power at the nth occurrence of the operation, counted from 1. The count returned tells
// whether that point was reached: a result below nth means the power was never cut.
int MemoryBoard::run_killed_at(FaultyFileSystem& through, const std::string& at, int nth,
                               FaultTiming when) {
  int seen = 0;
  const auto hook = [&](long, const std::string& what) {
    if (what == at && ++seen == nth) fs.cut_power();
  };
  if (when == FaultTiming::Before) {
    through.set_hook(hook);
  } else {
    through.set_after_hook(hook);
  }
  run_through(through);
  fs.restore_power(MemoryFileSystem::Survival::everything());
  return seen;
}

namespace {

// A file that cannot be opened reads as an empty string; TempDir::exists tells a missing file from
// an empty one.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProcessResult run_binary(const std::vector<std::string>& args, const std::string& cwd) {
  TempDir io;
  // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
  // parent waits for it to end.
  std::string out = io.path() + "/out", err = io.path() + "/err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> all{LISTOMAT_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must stay unchanged until the program is
  // started.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ProcessResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    throw std::runtime_error("cannot start the program");
  }
  posix_spawn_file_actions_destroy(&fa);
  int ws = 0;
  waitpid(pid, &ws, 0);
  // Death by a signal is reported as a shell does it: signal 9 gives 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

::testing::AssertionResult appear_in_order(const std::string& log,
                                           const std::vector<std::string>& messages) {
  std::size_t at = 0;
  for (const std::string& m : messages) {
    std::size_t found = log.find(m, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << m << "\n" << log;
    }
    // Going on behind the match means a message listed twice must also occur twice.
    at = found + m.size();
  }
  return ::testing::AssertionSuccess();
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "listomat-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing, as a destructor must not throw.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::read(const std::string& relative) const {
  return slurp((std::filesystem::path(path_) / relative).string());
}

bool TempDir::exists(const std::string& relative) const {
  return std::filesystem::exists(std::filesystem::path(path_) / relative);
}

// Entries go into a multiset: their order is lost but duplicates count, so a listing can be
// compared before and after sorting. Header lines are taken by position, even empty ones; after
// them empty lines are dropped.
ListingEntries read_entries(const std::string& listing, std::size_t header_lines) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < listing.size();) {
    std::size_t end = listing.find("\r\n", pos);
    if (end == std::string::npos) end = listing.size();
    lines.push_back(listing.substr(pos, end - pos));
    pos = end + 2;
  }
  ListingEntries out;
  std::string current;
  bool have = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i < header_lines) {
      out.headers.push_back(line);
      continue;
    }
    if (line.empty()) continue;
    // A marked line continues the entry before it; with no entry yet, it starts one itself.
    if (line[0] == kMarker && have) {
      current += line;
      continue;
    }
    if (have) out.entries.insert(current);
    current = line;
    have = true;
  }
  if (have) out.entries.insert(current);
  return out;
}

// Always returns text, even for equal listings, so the caller must do the comparing. Duplicates
// count: two of A wanted and one found is one missing.
std::string entry_difference(const ListingEntries& want, const ListingEntries& got) {
  std::ostringstream s;
  if (want.headers != got.headers) s << "header lines differ; ";
  std::multiset<std::string> missing, extra;
  std::set_difference(want.entries.begin(), want.entries.end(), got.entries.begin(),
                      got.entries.end(), std::inserter(missing, missing.begin()));
  std::set_difference(got.entries.begin(), got.entries.end(), want.entries.begin(),
                      want.entries.end(), std::inserter(extra, extra.begin()));
  s << missing.size() << " entries missing, " << extra.size() << " extra";
  if (!missing.empty()) s << " (first missing: \"" << missing.begin()->substr(0, 40) << "\")";
  if (!extra.empty()) s << " (first extra: \"" << extra.begin()->substr(0, 40) << "\")";
  return s.str();
}

}  // namespace listomat::test

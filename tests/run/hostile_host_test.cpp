// The built program on a host that works against it: standard streams
// closed, names that are not plain files, links planted where the run makes
// its files, signals and a log that cannot be written, DOS names that meet
// on one host file, files of other owners. Whatever the host does, no entry
// is lost and no file outside the board changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/program.h"
#include "support/board.h"
#include "support/faulty_file_system.h"

namespace listomat::test {
namespace {

namespace fs = std::filesystem;

const std::string M(1, kMarker);
constexpr int kFailureReport = 255;
constexpr int kOutputFailed = 74;

// --- Starting the program the way a hostile host may start it -------------

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  int out_fd = -1;           // standard output: this descriptor, else a captured file
  std::string out_path;      // ...or this host file (e.g. /dev/full)
  std::vector<int> closed;   // descriptors closed before the program starts
  int umask_bits = -1;       // the child's umask, when given
  bool one_stream = false;   // standard error is standard output
  bool journal = false;      // JOURNAL_STREAM names standard output
  // Run in the child instead of the built program (its return is the exit
  // status); for runs that need a hook inside the program.
  std::function<int()> body;
};

struct Ending {
  bool exited = false;  // by exit(), not by a signal
  int status = -1;      // exit status, or the signal's number
  bool hung = false;    // still running after the time limit, and killed
  std::string out, err;

  std::string describe() const {
    std::ostringstream s;
    if (hung) {
      s << "hung and killed";
    } else {
      s << (exited ? "exit status " : "killed by signal ") << status;
    }
    s << "\n--- stdout\n" << out << "--- stderr\n" << err;
    return s.str();
  }
};

std::string slurp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// A running child: forked, its standard streams set, its descriptors closed
// as asked, then the built program (or the body). `wait` gives it ten
// seconds; one that takes longer counts as hung and is killed.
class Child {
 public:
  explicit Child(const Launch& launch) {
    const std::string out = io_.path() + "/out", err = io_.path() + "/err";
    std::vector<std::string> all{LISTOMAT_BINARY};
    all.insert(all.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ > 0) return;

    // The child: nothing here may return into the test.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(launch.cwd.c_str()) != 0) ::_exit(120);
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = launch.out_fd >= 0 ? launch.out_fd
                       : !launch.out_path.empty()
                           ? ::open(launch.out_path.c_str(), O_WRONLY)
                           : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(121);
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(122);
    for (int fd : {in_fd, out_fd, err_fd}) {
      if (fd > 2) ::close(fd);
    }
    if (launch.one_stream && ::dup2(1, 2) < 0) ::_exit(123);
    ::unsetenv("JOURNAL_STREAM");
    struct stat out_st {};
    if (launch.journal && ::fstat(1, &out_st) == 0) {
      const std::string named = std::to_string(out_st.st_dev) + ":" + std::to_string(out_st.st_ino);
      ::setenv("JOURNAL_STREAM", named.c_str(), 1);
    }
    for (int fd : launch.closed) ::close(fd);
    if (launch.umask_bits >= 0) ::umask(static_cast<mode_t>(launch.umask_bits));
    if (launch.body) {
      const int status = launch.body();
      std::fflush(nullptr);
      ::_exit(status);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  Ending wait() {
    Ending e;
    int ws = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const pid_t done = ::waitpid(pid_, &ws, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > limit) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &ws, 0);
        e.hung = true;
        break;
      }
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    reaped_ = true;
    e.exited = !e.hung && WIFEXITED(ws);
    e.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WTERMSIG(ws);
    e.out = slurp(io_.path() + "/out");
    e.err = slurp(io_.path() + "/err");
    return e;
  }

 private:
  TempDir io_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

Ending run(const Launch& launch) { return Child(launch).wait(); }

// --- Boards in host directories ------------------------------------------

// What a host directory holds, every name below it: a file's bytes, a link's
// target, or the kind of a special file (never opened, so a FIFO cannot
// block the look).
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& root) {
  Snapshot s;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      s[rel] = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      s[rel] = "directory";
    } else if (fs::is_regular_file(st)) {
      s[rel] = "file: " + slurp(it->path().string());
    } else {
      s[rel] = fs::is_fifo(st) ? "fifo" : "special";
    }
  }
  return s;
}

// The names whose contents differ between two snapshots, for a failure text.
std::string differences(const Snapshot& before, const Snapshot& after) {
  std::string d;
  for (const auto& [name, what] : before) {
    const auto other = after.find(name);
    if (other == after.end()) {
      d += "  gone: " + name + "\n";
    } else if (other->second != what) {
      d += "  changed: " + name + " (" + std::to_string(what.size()) + " bytes, now " +
           std::to_string(other->second.size()) + ")\n";
    }
  }
  for (const auto& [name, what] : after) {
    if (!before.count(name)) d += "  appeared: " + name + "\n";
  }
  return d;
}

// Success when the two snapshots agree; else the names that differ.
::testing::AssertionResult same_files(const Snapshot& expected, const Snapshot& actual) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:\n" << differences(expected, actual);
}

// Names below `root` that a run uses only while it works: the hidden
// temporaries, chunk, re-pass and in-progress files.
std::vector<std::string> leftovers(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& [name, what] : snapshot(root)) {
    const std::string base = fs::path(name).filename().string();
    if (base.rfind(".~", 0) == 0 || (base.find("LISTOMA") == 0 && base != "LISTOMAT.CFG")) {
      found.push_back(name);
    }
  }
  return found;
}

// A line of `text` that names both `a` and `b` (twice `a` when they are one).
bool line_names_both(const std::string& text, const std::string& a, const std::string& b) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(a);
    if (at == std::string::npos) continue;
    std::string rest = line;
    rest.erase(at, a.size());
    if (rest.find(b) != std::string::npos) return true;
  }
  return false;
}

// "NAME.ZIP" and its description, `length` characters in all.
std::string entry_line(const std::string& name, std::size_t length) {
  std::string line = name + "  12345  01-02-93  ";
  while (line.size() < length) line += "tool for DOS ";
  line.resize(length);
  return line;
}

// Two header lines and `count` entries of about 100 characters in a mixed
// order, every ninth with a continuation line: 650 of them no longer fit the
// entry store, so the area is sorted in two chunks and merged.
std::string big_listing(int count) {
  std::vector<std::string> lines{"Area of many files", std::string(40, '-')};
  for (int i = 0; i < count; ++i) {
    const int n = (i * 389) % count;
    lines.push_back(entry_line("F" + std::to_string(10000 + n) + ".ZIP", 100));
    if (n % 9 == 0) lines.push_back(M + "second line of F" + std::to_string(10000 + n));
  }
  return crlf(lines);
}

const std::string kSmallListing =
    crlf({"Utilities", "----", "ZIP.ZIP 1 zip", "ARJ.EXE 2 arj", M + "more of arj", "LHA.EXE 3"});
const std::string kSmallSorted =
    crlf({"Utilities", "----", "ARJ.EXE 2 arj" + M + "more of arj", "LHA.EXE 3", "ZIP.ZIP 1 zip"});
const std::string kPreviousMaster = "The master list of the night before\r\n";

// A board on drive C: in a host directory: C:\BBS with the configuration,
// the area file and the master header; areas are added with their listings.
struct Board {
  explicit Board(ConfigItems c = {}) : config(std::move(c)) {}

  void area(const std::string& directory, const std::string* listing, std::int16_t access = 0) {
    records += area_record(access, directory);
    if (listing == nullptr) return;
    std::string rel = directory.substr(3);  // "C:\FILES\UTIL\" gives "FILES/UTIL/"
    std::replace(rel.begin(), rel.end(), '\\', '/');
    dir.write(rel + "SFFILES.BBS", *listing);
  }
  void area(const std::string& directory, const std::string& listing) { area(directory, &listing); }

  // Writes the configuration, area file and header (unless already there).
  const Board& prepare() const {
    dir.write("BBS/LISTOMAT.CFG", config.text());
    dir.write("BBS/SFFAREA.DAT", records);
    if (!dir.exists("BBS/HEADER.TXT")) dir.write("BBS/HEADER.TXT", "Header\r\n");
    return *this;
  }
  std::string path(const std::string& rel) const { return dir.path() + "/" + rel; }

  // A launch of the program from C:\BBS, drive C: this directory.
  Launch launch(std::vector<std::string> extra = {}) const {
    Launch l;
    l.args = {"-q", "-d", "C=" + dir.path()};
    l.args.insert(l.args.end(), extra.begin(), extra.end());
    l.args.push_back("listomat.cfg");
    l.cwd = path("BBS");
    return l;
  }

  ConfigItems config;
  std::string records;
  TempDir dir;
};

// Two small areas, one with continuation lines.
void add_small_areas(Board& b) {
  b.area("C:\\FILES\\UTIL\\", kSmallListing);
  b.area("C:\\FILES\\GAMES\\", crlf({"Games", "----", "TETRIS.ZIP", M + "blocks", "DOOM.ZIP"}));
}

// --- Closed standard streams ---------------------------------------------

TEST(HostileHost, ClosedStandardStreamsLeaveTheBoardAsANormalRunDoes) {
  Board reference;
  add_small_areas(reference);
  const Ending normal = run(reference.prepare().launch());
  ASSERT_TRUE(normal.exited && normal.status == 0) << normal.describe();
  const Snapshot expected = snapshot(reference.dir.path());

  const struct {
    const char* name;
    std::vector<int> closed;
  } cases[] = {
      {"standard input closed", {0}},
      {"standard output closed", {1}},
      {"standard error closed", {2}},
      {"output and error closed", {1, 2}},
      {"all three closed", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    Board board;
    add_small_areas(board);
    Launch l = board.prepare().launch();
    l.closed = c.closed;
    const Ending e = run(l);
    EXPECT_TRUE(e.exited && e.status == 0) << c.name << ": " << e.describe();
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(board.dir.read("BBS/SFFAREA.DAT") == board.records)
        << c.name << ": the area file was written";
    EXPECT_TRUE(same_files(expected, after)) << c.name << ", against a normal run";
  }
}

// --- Names that are not regular files ------------------------------------

enum class Kind { Directory, Fifo, LinkToZero };

TEST(HostileHost, NameThatIsNoRegularFileIsAnAccessErrorBeforeAnythingMoves) {
  using enum Kind;
  const struct {
    const char* name;
    const char* host_name;  // below the board
    const char* dos_name;
    Kind kind;
  } cases[] = {
      {"listing is a directory", "FILES/SFFILES.BBS", "C:\\FILES\\SFFILES.BBS", Directory},
      {"listing is a FIFO", "FILES/SFFILES.BBS", "C:\\FILES\\SFFILES.BBS", Fifo},
      {"listing links to /dev/zero", "FILES/SFFILES.BBS", "C:\\FILES\\SFFILES.BBS", LinkToZero},
      {"configuration is a FIFO", "BBS/LISTOMAT.CFG", "C:\\BBS\\LISTOMAT.CFG", Fifo},
      {"configuration links to /dev/zero", "BBS/LISTOMAT.CFG", "C:\\BBS\\LISTOMAT.CFG",
       LinkToZero},
      {"area file is a FIFO", "BBS/SFFAREA.DAT", "C:\\BBS\\SFFAREA.DAT", Fifo},
      {"backup of the night before is a FIFO", "FILES/FILE_LST.OLD", "C:\\FILES\\FILE_LST.OLD",
       Fifo},
  };
  for (const auto& c : cases) {
    Board board;
    board.area("C:\\FILES\\", kSmallListing);
    board.prepare();
    const std::string host = board.path(c.host_name);
    fs::remove(host);
    switch (c.kind) {
      case Directory: fs::create_directory(host); break;
      case Fifo: ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0) << c.name; break;
      case LinkToZero: fs::create_symlink("/dev/zero", host); break;
    }
    const Snapshot before = snapshot(board.dir.path());
    const Ending e = run(board.launch());
    EXPECT_FALSE(e.hung) << c.name << ": the run blocked on it";
    EXPECT_TRUE(e.exited && e.status == kFailureReport) << c.name << ": " << e.describe();
    EXPECT_TRUE(line_names_both(e.err, "Path/File access error", c.dos_name))
        << c.name << ": " << e.describe();
    // Nothing moved: no FILE_LST.OLD appeared, the listing is as it was.
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(same_files(before, after)) << c.name;
  }
}

TEST(HostileHost, ListingThatLinksToARegularFileIsReadThroughTheLink) {
  TempDir outside;
  outside.write("KEPT.BBS", kSmallListing);
  Board board;
  board.area("C:\\FILES\\", nullptr);
  fs::create_directories(board.path("FILES"));
  fs::create_symlink(outside.path() + "/KEPT.BBS", board.path("FILES/SFFILES.BBS"));
  const Ending e = run(board.prepare().launch());
  ASSERT_TRUE(e.exited && e.status == 0) << e.describe();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(board.path("FILES/SFFILES.BBS"))));
  EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), kSmallSorted);
  EXPECT_EQ(board.dir.read("FILES/FILE_LST.OLD"), kSmallListing);
  EXPECT_EQ(outside.read("KEPT.BBS"), kSmallListing) << "the file outside the drive is kept";
  EXPECT_NE(board.dir.read("BBS/ALLFILES.TXT").find("ARJ.EXE 2 arj\r\n"), std::string::npos);
}

// --- Links planted where the run makes its own files ---------------------

TEST(HostileHost, LinkPlantedWhereTheRunMakesAFileNeverReachesItsTarget) {
  // Area 1 spills into two chunks and is merged through its re-pass file, so
  // the run makes every kind of file it makes.
  auto make = [](Board& b) {
    b.area("C:\\FILES\\", big_listing(650));
    b.area("C:\\UTIL\\", kSmallListing);
    b.prepare();
  };
  Board reference;
  make(reference);
  const Ending normal = run(reference.launch());
  ASSERT_TRUE(normal.exited && normal.status == 0) << normal.describe();
  ASSERT_NE(normal.out.find("Merging and sorting large file list 1 and 2."), std::string::npos)
      << "area 1 must spill and merge:\n" << normal.out;
  const Snapshot expected = snapshot(reference.dir.path());

  const struct {
    const char* name;
    const char* planted;  // below the board
    const char* target;   // below the directory outside the drive
    // A link under one of the run's hidden names is a file the run did not
    // make: it stays, and the run writes under another name. One under a
    // DOS name of the run's own files is replaced.
    bool stays;
  } cases[] = {
      {"first chunk file", "BBS/LISTOMA1.TMP", "VICTIM", false},
      {"second chunk file", "BBS/LISTOMA2.TMP", "VICTIM", false},
      {"chunk file, lower-case name", "BBS/listoma1.tmp", "VICTIM", false},
      {"the in-progress record before it is named", "BBS/LISTOMAT.NEW", "VICTIM", false},
      {"temporary of the new listing", "FILES/.~SFFILES.BBS.lmtmp", "VICTIM", true},
      {"temporary of the master list", "BBS/.~ALLFILES.TXT.lmtmp", "VICTIM", true},
      {"temporary of the new listing, link to nothing yet", "FILES/.~SFFILES.BBS.lmtmp", "NEW",
       true},
      {"backup of the night before", "FILES/FILE_LST.OLD", "VICTIM", false},
      {"master list of the night before", "BBS/ALLFILES.TXT", "VICTIM", false},
  };
  for (const auto& c : cases) {
    TempDir outside;
    outside.write("VICTIM", "the operator's own file\r\n");
    const Snapshot outside_before = snapshot(outside.path());
    Board board;
    make(board);
    const std::string link = board.path(c.planted);
    fs::create_symlink(outside.path() + "/" + c.target, link);
    const Ending e = run(board.launch());
    EXPECT_TRUE(e.exited && e.status == 0) << c.name << ": " << e.describe();
    const Snapshot outside_after = snapshot(outside.path());
    EXPECT_TRUE(same_files(outside_before, outside_after)) << c.name << ", outside the drive";
    EXPECT_EQ(fs::is_symlink(link), c.stays) << c.name;
    if (c.stays) fs::remove(link);
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(same_files(expected, after)) << c.name << ", against a normal run";
  }
}

// --- Signals and the log -------------------------------------------------

TEST(HostileHost, HangUpInsideAnAreaLeavesItWholeAndEndsWith129) {
  // The program's own signal handling, in a child of its own: the hang-up is
  // sent by a real kill() at a chosen file operation of the area.
  // The area comes second, so it is prepared ahead on a thread of its own
  // (read where it lies, sorted, its new listing written unnamed) while the
  // first takes its turn, then named in its own turn: a hang-up before the
  // naming leaves the listing as it was, one after it the sorted listing
  // with the old one as its backup; either way the line says it is whole.
  const struct {
    const char* name;
    const char* at;        // the operation before which the hang-up arrives
    const char* armed_by;  // an operation that must have come first
    bool named;            // the new listing took the name
  } cases[] = {
      {"while spilling", "open C:\\BBS\\LISTOMA2.TMP create", "", false},
      {"while merging", "remove C:\\BBS\\LISTOMA1.TMP", "", false},
      {"as the new listing is written", "open C:\\FILES\\.~SFFILES.BBS.lmnew create", "", false},
      {"as the new listing takes the name",
       "exchange C:\\FILES\\.~SFFILES.BBS.lmtmp C:\\FILES\\SFFILES.BBS", "", true},
  };
  const std::string original = big_listing(650);
  Board reference;
  reference.area("C:\\UTIL\\", kSmallListing);
  reference.area("C:\\FILES\\", original);
  ASSERT_EQ(run(reference.prepare().launch()).status, 0);
  const std::string sorted = reference.dir.read("FILES/SFFILES.BBS");
  for (const auto& c : cases) {
    Board board;
    board.area("C:\\UTIL\\", kSmallListing);
    board.area("C:\\FILES\\", original);
    board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    Launch l = board.prepare().launch();
    const std::string at = c.at;
    const std::string armed_by = c.armed_by;
    bool sent = false;
    bool armed = armed_by.empty();
    l.body = [&] {
      return program_main(l.args, [&](FileSystem& host) {
        auto watching = std::make_unique<FaultyFileSystem>(host);
        watching->set_hook([&](long, const std::string& what) {
          if (what == armed_by) armed = true;
          if (what == at && armed && !sent) {
            sent = true;
            ::kill(::getpid(), SIGHUP);
          }
        });
        return std::unique_ptr<FileSystem>(std::move(watching));
      });
    };
    const Ending e = run(l);
    EXPECT_TRUE(e.exited && e.status == 128 + SIGHUP) << c.name << ": " << e.describe();
    // Noticed in the turn of whichever area has it then, which is whole.
    const std::size_t line = e.err.find("Interrupted by SIGHUP in File Area ");
    EXPECT_NE(line, std::string::npos) << c.name << ": " << e.describe();
    EXPECT_NE(e.err.find(" is whole.\n", line), std::string::npos)
        << c.name << ": " << e.describe();
    EXPECT_EQ(board.dir.read("FILES/SFFILES.BBS"), c.named ? sorted : original) << c.name;
    EXPECT_EQ(board.dir.exists("FILES/FILE_LST.OLD"), c.named) << c.name;
    if (c.named) {
      EXPECT_EQ(board.dir.read("FILES/FILE_LST.OLD"), original) << c.name;
    }
    EXPECT_EQ(board.dir.read("BBS/ALLFILES.TXT"), kPreviousMaster) << c.name;
    EXPECT_EQ(leftovers(board.dir.path()), std::vector<std::string>{}) << c.name;
  }
}

TEST(HostileHost, LogThatCannotBeWrittenStillLetsTheRunDoItsWork) {
  Board reference;
  add_small_areas(reference);
  const Ending normal = run(reference.prepare().launch());
  ASSERT_TRUE(normal.exited && normal.status == 0) << normal.describe();
  // A pipe of one page, nearly full of what its slow reader has not read
  // yet: the title lines fit, the line that tells of the first area's move
  // does not, so the program waits for the reader inside that area.
  const std::size_t room = normal.out.find("Renaming ") + 4;
  ASSERT_NE(normal.out.find("Renaming "), std::string::npos) << normal.out;
  const Snapshot expected = snapshot(reference.dir.path());

  enum class Reader { None, GoneAtOnce, GoneInsideTheFirstArea };
  const struct {
    const char* name;
    Reader reader;  // none: standard output is /dev/full
    const char* said;  // on standard error
  } cases[] = {
      {"output to /dev/full", Reader::None,
       "listomat: writing the log to standard output failed: No space left on device\n"},
      {"pipe whose reader has gone before the run", Reader::GoneAtOnce,
       "listomat: writing the log to standard output failed: Broken pipe\n"},
      {"pipe whose reader takes 100 bytes inside the first area and goes",
       Reader::GoneInsideTheFirstArea,
       "listomat: writing the log to standard output failed: Broken pipe\n"},
  };
  for (const auto& c : cases) {
    Board board;
    add_small_areas(board);
    Launch l = board.prepare().launch();
    int pipe_ends[2] = {-1, -1};
    if (c.reader == Reader::None) {
      l.out_path = "/dev/full";
    } else {
      ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
      const int size = ::fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
      ASSERT_GT(size, static_cast<int>(room));
      const std::string unread(static_cast<std::size_t>(size) - room, '.');
      ASSERT_EQ(::write(pipe_ends[1], unread.data(), unread.size()),
                static_cast<ssize_t>(unread.size()));
      l.out_fd = pipe_ends[1];
      if (c.reader == Reader::GoneAtOnce) ::close(pipe_ends[0]);
    }
    Child child(l);
    if (c.reader != Reader::None) ::close(pipe_ends[1]);
    if (c.reader == Reader::GoneInsideTheFirstArea) {
      // The record is made, by the second area's preparing: the program is
      // in its walk, the first area's line waiting for the reader.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!board.dir.exists("BBS/LISTOMAT.RUN") && std::chrono::steady_clock::now() < limit) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
      }
      EXPECT_TRUE(board.dir.exists("BBS/LISTOMAT.RUN")) << c.name;
      char taken[100];
      EXPECT_EQ(::read(pipe_ends[0], taken, sizeof taken), static_cast<ssize_t>(sizeof taken))
          << c.name;
      ::close(pipe_ends[0]);
    }
    const Ending e = child.wait();
    EXPECT_TRUE(e.exited && e.status == kOutputFailed) << c.name << ": " << e.describe();
    EXPECT_EQ(e.err, c.said) << c.name;
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(same_files(expected, after)) << c.name << ", against a normal run";
  }
}

// The help and the version on an output that takes nothing: exit status 1,
// and standard error says why.
TEST(HostileHost, HelpOrVersionThatCannotBeWrittenEndsWithOne) {
  for (const char* option : {"--help", "-h", "--version", "-V"}) {
    Launch l;
    l.args = {option};
    l.cwd = "/";
    l.out_path = "/dev/full";
    const Ending e = run(l);
    EXPECT_TRUE(e.exited && e.status == 1) << option << ": " << e.describe();
    EXPECT_EQ(e.err, "listomat: writing to standard output failed: No space left on device\n")
        << option;
  }
}

// --- What the log keeps --------------------------------------------------

// The stamps and the time a night took, which differ from run to run; and
// the entries and upload lines of the last line, which the ending line's
// own test reads.
std::string without_times(const std::string& log) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  static const std::regex took(R"(; \d+\.\d\d s\n)");
  static const std::regex counts(R"(; \d+ entr(y|ies) written, \d+ upload lines? taken in;)");
  return std::regex_replace(
      std::regex_replace(std::regex_replace(log, stamp, "STAMP "), took, "; T s\n"), counts,
      "; E;");
}

// A night with a recovery, an upload and a stop: area 1 was left by a run
// killed inside it, an upload is added to area 2's listing as its new one
// takes the name, area 3 holds too many entries. The full log has every line; the
// summary only the first and last, the warnings and errors, and the area
// the night ended in. On the journal each line begins with its priority
// and no line has a stamp; standard error is the journal too.
TEST(HostileHost, ANightsLogKeepsItsWarningsAndErrorsWhateverItsKind) {
  // The run killed on a board of area 1 alone, so that its record names
  // that area and no other prepared ahead; the areas after it come later.
  const auto board_left_by_a_killed_run = [](Board& board) {
    board.area("C:\\FILES\\A\\", kSmallListing);
    Launch first = board.prepare().launch();
    first.body = [&] {
      return program_main(first.args, [](FileSystem& host) {
        auto watching = std::make_unique<FaultyFileSystem>(host);
        watching->set_after_hook([](long, const std::string& what) {
          if (what == "exchange C:\\FILES\\A\\.~SFFILES.BBS.lmtmp C:\\FILES\\A\\SFFILES.BBS") {
            ::_exit(99);
          }
        });
        return std::unique_ptr<FileSystem>(std::move(watching));
      });
    };
    const Ending killed = run(first);
    ASSERT_TRUE(killed.exited && killed.status == 99) << killed.describe();
    board.area("C:\\FILES\\B\\", kSmallListing);
    board.area("C:\\FILES\\C\\", big_listing(750));
    board.prepare();
  };
  const std::string recovered =
      "Recovering File Area 1 from an interrupted run: C:\\FILES\\A\\SFFILES.BBS is whole.\n";
  const std::string again = "File Area: 2  new lines arrived; sorting again.\n";
  const std::string took_in = "File Area: 2  took in 1 line uploaded during the run.\n";
  const std::string ended_in = "The night ends in File Area 3.\n";
  const std::string stop = "LISTOMAT is not able to handle over 700 files!\n";
  const std::string begins = "LISTOMAT 2.0 begins in C:\\BBS\n";
  const std::string ends =
      "LISTOMAT ends: too-many-files stop, exit status 6; 3 areas: 2 re-sorted, 0 copied, "
      "0 skipped; E; T s\n";
  const std::string area_1 =
      "Renaming C:\\FILES\\A\\SFFILES.BBS to C:\\FILES\\A\\FILE_LST.OLD.\n"
      "Reading File Area 1 listing.\nFile Area: 1  SORTING!\nFile Area: 1  SORTING DONE!\n"
      "Merging file record: 1 into C:\\BBS\\ALLFILES.TXT.\nFile Area: 1  Merging DONE!\n";
  const std::string area_2_read =
      "Renaming C:\\FILES\\B\\SFFILES.BBS to C:\\FILES\\B\\FILE_LST.OLD.\n"
      "Reading File Area 2 listing.\nFile Area: 2  SORTING!\n";
  const std::string area_2_again =
      "Reading File Area 2 listing.\nFile Area: 2  SORTING!\nFile Area: 2  SORTING DONE!\n";
  const std::string area_2_merged =
      "Merging file record: 2 into C:\\BBS\\ALLFILES.TXT.\nFile Area: 2  Merging DONE!\n";
  const std::string area_3 =
      "Renaming C:\\FILES\\C\\SFFILES.BBS to C:\\FILES\\C\\FILE_LST.OLD.\n"
      "Reading File Area 3 listing.\nLarge file listing. Starting breakdown file 1 of 2.\n"
      "Sorting large file list. (1 of 2) DONE!\nSaving Large file list. (1 of 2) DONE!\n";

  const std::string title =
      "                   LISTOMAT - file area listing sorter\n             LISTOMAT Version 2.0\n";
  const std::string full_out = "STAMP " + begins + title + recovered + area_1 + area_2_read +
                               again + area_2_again + took_in + area_2_merged + area_3 +
                               "STAMP " + ends;
  // Each line of a text with a prefix before it.
  const auto with = [](const std::string& prefix, const std::string& lines) {
    std::string text;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at) + 1;
      text += prefix + lines.substr(at, end - at);
      at = end;
    }
    return text;
  };
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool journal;  // standard output and error are one stream, the journal
    std::string out, err;
  } cases[] = {
      {"full log", {}, false, full_out, stop},
      {"the default spelt out", {"--log=full"}, false, full_out, stop},
      {"summary", {"--log=summary"}, false,
       "STAMP " + begins + recovered + again + took_in + "STAMP " + ends, ended_in + stop},
      {"full log on the journal", {}, true,
       with("<6>", begins + title) + with("<4>", recovered) +
           with("<6>", area_1 + area_2_read) + with("<4>", again) + with("<6>", area_2_again) +
           with("<4>", took_in) + with("<6>", area_2_merged + area_3) +
           with("<3>", stop + ends),
       ""},
      {"summary on the journal", {"--log", "summary"}, true,
       with("<6>", begins) + with("<4>", recovered + again + took_in) +
           with("<3>", ended_in + stop + ends),
       ""},
  };
  for (const auto& c : cases) {
    Board board;
    board_left_by_a_killed_run(board);
    if (::testing::Test::HasFatalFailure()) return;
    Launch l = board.launch(c.options);
    l.one_stream = c.journal;
    l.journal = c.journal;
    l.body = [&] {
      return program_main(l.args, [&](FileSystem& host) {
        auto watching = std::make_unique<FaultyFileSystem>(host);
        watching->set_hook([&](long, const std::string& what) {
          if (what == "exchange C:\\FILES\\B\\.~SFFILES.BBS.lmtmp C:\\FILES\\B\\SFFILES.BBS") {
            std::ofstream(board.dir.path() + "/FILES/B/SFFILES.BBS", std::ios::binary | std::ios::app)
                << crlf({"UPLOAD.ZIP 1 uploaded tonight"});
          }
        });
        return std::unique_ptr<FileSystem>(std::move(watching));
      });
    };
    const Ending e = run(l);
    EXPECT_TRUE(e.exited && e.status == 6) << c.name << ": " << e.describe();
    EXPECT_EQ(without_times(e.out), c.out) << c.name;
    EXPECT_EQ(e.err, c.err) << c.name;
    EXPECT_NE(board.dir.read("FILES/B/SFFILES.BBS").find("UPLOAD.ZIP"), std::string::npos)
        << c.name << ": the upload is in the listing";
  }
}

// On the journal, the program's own lines carry their priority too: a bad
// command line, and a night that ends before its areas.
TEST(HostileHost, EveryLineOnTheJournalCarriesItsPriority) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // after the drive map
    int status;
    std::string written;
  } cases[] = {
      {"a bad command line", {"--frobnicate"}, 2,
       "<3>listomat: unknown option '--frobnicate'\n"
       "<3>Try 'listomat --help' for more information.\n"},
      {"a missing configuration", {"missing.cfg"}, 66,
       "<6>LISTOMAT 2.0 begins in C:\\BBS\n"
       "<3>The configuration file C:\\BBS\\MISSING.CFG is missing.\n"
       "<3>Missing Configuration file!\n<3>Please read LISTOMAT.DOC!\n"
       "<3>LISTOMAT ends: missing-configuration stop, exit status 66; 0 areas: 0 re-sorted, "
       "0 copied, 0 skipped; E; T s\n"},
  };
  for (const auto& c : cases) {
    Board board;
    Launch l = board.prepare().launch();
    l.args = {"-d", "C=" + board.dir.path()};
    l.args.insert(l.args.end(), c.args.begin(), c.args.end());
    l.one_stream = true;
    l.journal = true;
    const Ending e = run(l);
    EXPECT_TRUE(e.exited && e.status == c.status) << c.name << ": " << e.describe();
    EXPECT_EQ(without_times(e.out), c.written) << c.name;
  }
}

// --- Two host names for one DOS name -------------------------------------

TEST(HostileHost, DosNameWithTwoHostNamesStopsTheRunAndChangesNothing) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;  // below FILES/
    const char* dos_name;
  } cases[] = {
      {"listing", {{"SFFILES.BBS", kSmallListing}, {"sffiles.bbs", crlf({"H", "H", "B", "A"})}},
       "C:\\FILES\\SFFILES.BBS"},
      {"backup of the night before",
       {{"SFFILES.BBS", kSmallListing},
        {"FILE_LST.OLD", crlf({"H", "H", "B", "A"})},
        {"file_lst.old", crlf({"H", "H", "D", "C"})}},
       "C:\\FILES\\FILE_LST.OLD"},
  };
  for (const auto& c : cases) {
    Board board;
    board.area("C:\\FILES\\", nullptr);
    for (const auto& [name, bytes] : c.files) board.dir.write(std::string("FILES/") + name, bytes);
    board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    board.prepare();
    const Snapshot before = snapshot(board.dir.path());
    const Ending e = run(board.launch());
    EXPECT_TRUE(e.exited && e.status == kFailureReport) << c.name << ": " << e.describe();
    EXPECT_TRUE(line_names_both(e.err, "File has several host names", c.dos_name))
        << c.name << ": " << e.describe();
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(same_files(before, after)) << c.name;
  }
}

// --- Owner and mode ------------------------------------------------------

TEST(HostileHost, ReplacedFilesKeepTheirOwnerAndMode) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files away needs root";
  }
  struct Attributes {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const Attributes&) const = default;
  };
  auto attributes_of = [](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Attributes{0, 0, 0};
    return Attributes{st.st_uid, st.st_gid, st.st_mode & 07777};
  };
  auto show = [](const Attributes& a) {
    std::ostringstream s;
    s << a.owner << ":" << a.group << " mode 0" << std::oct << a.mode;
    return s.str();
  };
  const uid_t me = ::geteuid();
  const gid_t my_group = ::getegid();
  const Attributes mine_0644{me, my_group, 0644};
  const struct {
    const char* name;
    int umask_bits;
    Attributes listing;
    bool master_before;
    Attributes master;           // the one before, when there is one
    Attributes expected_master;  // after the run
  } cases[] = {
      {"listing and master list of another owner", 022, {65534, 65534, 0600}, true,
       {65534, 65534, 0604}, {65534, 65534, 0604}},
      {"no master list before, umask 027", 027, mine_0644, false, {}, {me, my_group, 0640}},
      {"no master list before, umask 002", 002, {65534, 65534, 0600}, false, {},
       {me, my_group, 0664}},
  };
  for (const auto& c : cases) {
    Board board;
    board.area("C:\\FILES\\", kSmallListing);
    if (c.master_before) board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    board.prepare();
    auto give = [](const std::string& path, const Attributes& a) {
      return ::chown(path.c_str(), a.owner, a.group) == 0 && ::chmod(path.c_str(), a.mode) == 0;
    };
    ASSERT_TRUE(give(board.path("FILES/SFFILES.BBS"), c.listing)) << c.name;
    if (c.master_before) {
      ASSERT_TRUE(give(board.path("BBS/ALLFILES.TXT"), c.master)) << c.name;
    }
    Launch l = board.launch();
    l.umask_bits = c.umask_bits;
    const Ending e = run(l);
    ASSERT_TRUE(e.exited && e.status == 0) << c.name << ": " << e.describe();
    ASSERT_EQ(board.dir.read("FILES/SFFILES.BBS"), kSmallSorted) << c.name;
    const Attributes listing = attributes_of(board.path("FILES/SFFILES.BBS"));
    EXPECT_EQ(listing, c.listing) << c.name << ": new listing " << show(listing);
    ASSERT_NE(board.dir.read("BBS/ALLFILES.TXT"), kPreviousMaster) << c.name;
    const Attributes master = attributes_of(board.path("BBS/ALLFILES.TXT"));
    EXPECT_EQ(master, c.expected_master) << c.name << ": master list " << show(master);
  }
}

// --- One host file under two DOS names -----------------------------------

TEST(HostileHost, MasterListThatIsAnotherFileOfTheRunStopsBeforeAnythingIsTouched) {
  const struct {
    const char* name;
    std::vector<std::string> drives;  // more drives, below the board
    const char* cdrom_directory;
    const char* master_list;
    const char* other;  // the DOS name the master list is the same file as
  } cases[] = {
      {"CD-ROM listing on a drive inside C:", {"D=BBS"}, "D:\\", "C:\\BBS\\SFFILES.2",
       "D:\\SFFILES.2"},
      {"an area's listing", {}, "NONE", "C:\\FILES\\SFFILES.BBS", "C:\\FILES\\SFFILES.BBS"},
      {"an area's listing through another drive", {"E=FILES"}, "NONE", "E:\\SFFILES.BBS",
       "C:\\FILES\\SFFILES.BBS"},
      {"the configuration", {}, "NONE", "C:\\BBS\\LISTOMAT.CFG", "C:\\BBS\\LISTOMAT.CFG"},
  };
  for (const auto& c : cases) {
    ConfigItems config;
    config.first_cdrom = "2";
    config.last_cdrom = "2";
    config.cdrom_directory = c.cdrom_directory;
    config.master_list = c.master_list;
    Board board(config);
    board.area("C:\\FILES\\", kSmallListing);
    board.area("C:\\CDROM\\", nullptr);
    board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    board.dir.write("BBS/SFFILES.2", kPreviousMaster);  // the previous master list of case 1
    board.prepare();
    std::vector<std::string> extra;
    for (const std::string& d : c.drives) {
      extra.push_back("-d");
      extra.push_back(d.substr(0, 2) + board.path(d.substr(2)));
    }
    const Snapshot before = snapshot(board.dir.path());
    const Ending e = run(board.launch(extra));
    EXPECT_TRUE(e.exited && e.status == 4) << c.name << ": " << e.describe();
    EXPECT_TRUE(line_names_both(e.err, c.master_list, c.other)) << c.name << ": " << e.describe();
    const Snapshot after = snapshot(board.dir.path());
    EXPECT_TRUE(same_files(before, after)) << c.name;
  }
}

// --- One directory through two paths ------------------------------------

// A directory mounted a second time elsewhere (a bind mount), for as long as
// the object lives; skipped where this run may not mount.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    fs::create_directories(target);
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

// Areas whose directories are one directory through a bind mount (other
// paths, one device and inode): each pair is never in flight together, so
// the second sorts what the first left, and the night ends normally with
// every entry once; the master list named as one of those backups through
// the other path stops the night before anything is touched.
TEST(HostileHost, OneDirectoryThroughTwoPathsIsOneDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  constexpr int kPairs = 8;
  Board board;
  std::vector<std::unique_ptr<BindMount>> mounts;
  const std::string listing = big_listing(300);
  for (int k = 1; k <= kPairs; ++k) {
    const std::string d = "D" + std::to_string(k);
    board.area("C:\\" + d + "\\", listing);
    mounts.push_back(std::make_unique<BindMount>(board.path(d), board.path("B" + std::to_string(k))));
    if (!mounts.back()->mounted()) GTEST_SKIP() << "this host refuses a bind mount here";
    board.area("C:\\B" + std::to_string(k) + "\\", nullptr);
  }
  board.prepare();
  Board reference;
  reference.area("C:\\D1\\", listing);
  ASSERT_TRUE(run(reference.prepare().launch()).status == 0);
  const std::string sorted = reference.dir.read("D1/SFFILES.BBS");
  for (int night = 1; night <= 2; ++night) {
    const Ending e = run(board.launch());
    ASSERT_TRUE(e.exited && e.status == 0) << "night " << night << ": " << e.describe();
    for (int k = 1; k <= kPairs; ++k) {
      const std::string d = "D" + std::to_string(k) + "/";
      EXPECT_EQ(board.dir.read(d + "SFFILES.BBS"), sorted) << "night " << night << ", " << d;
      EXPECT_EQ(board.dir.read(d + "FILE_LST.OLD"), sorted) << "night " << night << ", " << d;
    }
    EXPECT_EQ(leftovers(board.dir.path()), std::vector<std::string>{}) << "night " << night;
  }

  ConfigItems config;
  config.master_list = "C:\\B1\\FILE_LST.OLD";
  Board clash(config);
  clash.area("C:\\D1\\", listing);
  BindMount alias(clash.path("D1"), clash.path("B1"));
  clash.prepare();
  const Snapshot before = snapshot(clash.dir.path());
  const Ending e = run(clash.launch());
  EXPECT_TRUE(e.exited && e.status == 4) << e.describe();
  EXPECT_TRUE(line_names_both(e.err, "C:\\B1\\FILE_LST.OLD", "C:\\D1\\FILE_LST.OLD"))
      << e.describe();
  EXPECT_TRUE(same_files(before, snapshot(clash.dir.path())));
}

// On a board of many areas the names are looked at a block of areas at a
// time, several blocks at once: whichever is looked at first, the clash
// reported is the first in the order of the areas and their names.
TEST(HostileHost, TheFirstClashInTheOrderOfTheAreasIsReported) {
  constexpr int kAreas = 300;
  const auto dir_of = [](int n) { return "FILES/A" + std::to_string(1000 + n) + "/"; };
  const auto dos_of = [&](int n, const char* name) {
    std::string d = "C:\\" + dir_of(n) + name;
    std::replace(d.begin(), d.end(), '/', '\\');
    return d;
  };
  const struct {
    const char* name;
    std::vector<std::pair<int, const char*>> links;  // the master list's other names
    int first;                                       // the area of the one reported
    const char* first_name;
  } cases[] = {
      {"one clash near the end", {{290, "SFFILES.BBS"}}, 290, "SFFILES.BBS"},
      {"a backup before a later listing", {{250, "SFFILES.BBS"}, {150, "FILE_LST.OLD"}}, 150,
       "FILE_LST.OLD"},
      {"the first block before the last", {{299, "SFFILES.BBS"}, {3, "FILE_LST.OLD"}}, 3,
       "FILE_LST.OLD"},
      {"a listing before its own area's backup", {{77, "FILE_LST.OLD"}, {77, "SFFILES.BBS"}}, 77,
       "SFFILES.BBS"},
  };
  for (const auto& c : cases) {
    Board board;
    for (int n = 1; n <= kAreas; ++n) {
      board.area(dos_of(n, ""), kSmallListing);
    }
    board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    for (const auto& [n, name] : c.links) {
      const std::string other = board.path(dir_of(n) + name);
      std::filesystem::remove(other);
      std::filesystem::create_hard_link(board.path("BBS/ALLFILES.TXT"), other);
    }
    board.prepare();
    const Snapshot before = snapshot(board.dir.path());
    const Ending e = run(board.launch());
    EXPECT_TRUE(e.exited && e.status == 4) << c.name << ": " << e.describe();
    EXPECT_TRUE(line_names_both(e.err, "C:\\BBS\\ALLFILES.TXT", dos_of(c.first, c.first_name)))
        << c.name << ": " << e.describe();
    for (const auto& [n, name] : c.links) {
      if (n == c.first && std::string(name) == c.first_name) continue;
      EXPECT_EQ(e.err.find(dos_of(n, name)), std::string::npos) << c.name << ": " << e.describe();
    }
    EXPECT_TRUE(same_files(before, snapshot(board.dir.path()))) << c.name;
  }
}

// --- The master list at a stop -------------------------------------------

TEST(HostileHost, StopAfterTheFirstAreaKeepsTheMasterListOfTheNightBefore) {
  std::vector<std::string> crowded{"Crowded", "----"};
  for (int i = 0; i < 700; ++i) crowded.push_back("E" + std::to_string(9000 - i) + ".ZIP");
  const std::string too_many = crlf(crowded);
  const struct {
    const char* name;
    std::string second_listing;  // none: the area's directory is missing
    const char* backup_policy;
    bool second_is_cdrom;  // with no CD-ROM listing to copy
    int status;
  } cases[] = {
      {"too many entries", too_many, "YES", false, 6},
      {"backup there and forbidden", kSmallListing, "NO", false, 3},
      {"CD-ROM listing missing", "", "YES", true, 7},
      {"area directory missing", "", "YES", false, kFailureReport},
  };
  for (const auto& c : cases) {
    ConfigItems config;
    config.backup_policy = c.backup_policy;
    config.first_cdrom = c.second_is_cdrom ? "2" : "0";
    config.last_cdrom = c.second_is_cdrom ? "2" : "0";
    config.cdrom_directory = "C:\\CDLISTS\\";
    Board board(config);
    board.area("C:\\FILES\\ONE\\", kSmallListing);
    board.area("C:\\FILES\\TWO\\", nullptr);
    if (!c.second_listing.empty()) board.dir.write("FILES/TWO/SFFILES.BBS", c.second_listing);
    if (std::string(c.backup_policy) == "NO") board.dir.write("FILES/TWO/FILE_LST.OLD", "old\r\n");
    board.dir.write("BBS/ALLFILES.TXT", kPreviousMaster);
    const Ending e = run(board.prepare().launch());
    EXPECT_TRUE(e.exited && e.status == c.status) << c.name << ": " << e.describe();
    EXPECT_NE(e.out.find("File Area: 1  Merging DONE!"), std::string::npos)
        << c.name << ": the first area must have been appended\n" << e.describe();
    EXPECT_EQ(board.dir.read("FILES/ONE/SFFILES.BBS"), kSmallSorted) << c.name;
    if (!c.second_listing.empty()) {
      EXPECT_EQ(board.dir.read("FILES/TWO/SFFILES.BBS"), c.second_listing) << c.name;
    }
    EXPECT_EQ(board.dir.read("BBS/ALLFILES.TXT"), kPreviousMaster) << c.name;
    EXPECT_EQ(leftovers(board.dir.path()), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace listomat::test

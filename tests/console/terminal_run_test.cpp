// The terminal as a run meets it, on pseudo-terminals: which display a run
// gets for its terminal (size, TERM, the locale's character set), and Ctrl-Z
// and fg, and resizes, in the middle of a run, a pause and a key wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/displays.h"
#include "console/fake_terminal.h"
#include "console/pseudo_terminal.h"
#include "support/board.h"

namespace listomat {
namespace {

using namespace std::chrono_literals;

TEST(DisplayChoice, TheScreenOnlyOnATerminalThatCanShowIt) {
  struct Case {
    const char* name;
    OutputFacts output;
    bool terminal;
    const char* why;
  };
  const Case cases[] = {
      {"redirected", {false, "xterm", 25, 80}, false, ""},
      {"80x25", {true, "xterm", 25, 80}, true, ""},
      {"100x40", {true, "xterm-256color", 40, 100}, true, ""},
      {"size not known", {true, "xterm", 0, 0}, true, ""},
      {"60x20", {true, "xterm", 20, 60}, false,
       "listomat: the terminal is 60x20, smaller than 80x25: plain output"},
      {"one column short", {true, "xterm", 25, 79}, false,
       "listomat: the terminal is 79x25, smaller than 80x25: plain output"},
      {"one row short", {true, "linux", 24, 80}, false,
       "listomat: the terminal is 80x24, smaller than 80x25: plain output"},
      {"TERM=dumb", {true, "dumb", 25, 80}, false, ""},
      {"no TERM", {true, nullptr, 25, 80}, false, ""},
      {"empty TERM", {true, "", 25, 80}, false, ""},
  };
  for (const Case& c : cases) {
    const DisplayChoice choice = choose_display(c.output);
    EXPECT_EQ(choice.terminal, c.terminal) << c.name;
    EXPECT_EQ(choice.why_log, c.why) << c.name;
  }
}

// A board whose one area lies in a directory that is not there: a run of it
// ends at once with the failure report, after the title screen.
constexpr char kReport[] = "Path not found: rename C:\\NOWHERE\\SFFILES.BBS to C:\\NOWHERE\\FILE_LST.OLD";
void write_failing_board(test::TempDir& board) {
  board.write("BBS/LISTOMAT.CFG", test::ConfigItems{}.text());
  board.write("BBS/HEADER.TXT", "Header\r\n");
  board.write("BBS/SFFAREA.DAT", test::area_record(5, "C:\\NOWHERE\\"));
}

// Where the program's input comes from: nothing (/dev/null); the terminal,
// which is not the program's controlling terminal; or the terminal as the
// controlling terminal of a session of the program's own, as a shell's
// terminal is (a resize sends it SIGWINCH, and keys reach it).
enum class Input { Nothing, Terminal, Keys };

// Starts the built program on `board` with TERM `term` (null: not set),
// locale `locale` and the command-line options `options`: its standard
// output on the terminal, errors to the file err in the board, and input as
// `input` says. The program's id, or -1.
pid_t start_program(const test::TempDir& board, const Pty& pty, const char* term,
                    const char* locale, Input input,
                    const std::vector<std::string>& options = {"-q"}) {
  const std::string err_file = board.path() + "/err";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  switch (input) {
    case Input::Keys:
      posix_spawn_file_actions_addopen(&files, 0, pty.name.c_str(), O_RDWR, 0);
      posix_spawn_file_actions_adddup2(&files, 0, 1);
      break;
    case Input::Terminal:
      posix_spawn_file_actions_addopen(&files, 0, pty.name.c_str(), O_RDWR | O_NOCTTY, 0);
      posix_spawn_file_actions_addopen(&files, 1, pty.name.c_str(), O_RDWR | O_NOCTTY, 0);
      break;
    case Input::Nothing:
      posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&files, 1, pty.name.c_str(), O_RDWR | O_NOCTTY, 0);
      break;
  }
  posix_spawn_file_actions_addopen(&files, 2, err_file.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addchdir_np(&files, (board.path() + "/BBS").c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (input == Input::Keys) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> words{LISTOMAT_BINARY};
  words.insert(words.end(), options.begin(), options.end());
  for (const std::string& w : {std::string("-d"), "C=" + board.path(), std::string("listomat.cfg")}) {
    words.push_back(w);
  }
  std::vector<std::string> environment{std::string("LC_ALL=") + locale};
  if (term != nullptr) environment.push_back(std::string("TERM=") + term);
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return failed == 0 ? pid : -1;
}

// What the program writes on the terminal until it ends; `status` is its
// wait status.
std::string output_until_exit(Pty& pty, pid_t pid, int& status) {
  std::string out;
  while (waitpid(pid, &status, WNOHANG) == 0) out += pty.read_some(20);
  return out + pty.read_some(0);
}

// The built program on a terminal of a given size, TERM and locale, with
// input from /dev/null.
TEST(ProgramOnATerminal, TheDisplayFitsTheTerminalAndTheLocale) {
  struct Case {
    const char* name;
    const char* term;  // null: not set
    int rows;
    int columns;
    const char* locale;
    bool screen;
    bool utf8;
    const char* why;
  };
  const Case cases[] = {
      {"80x25 UTF-8", "xterm", 25, 80, "C.UTF-8", true, true, ""},
      {"100x40 UTF-8", "xterm", 40, 100, "C.UTF-8", true, true, ""},
      {"80x25 C locale", "xterm", 25, 80, "C", true, false, ""},
      {"60x20", "xterm", 20, 60, "C.UTF-8", false, true,
       "listomat: the terminal is 60x20, smaller than 80x25: plain output\n"},
      {"TERM=dumb", "dumb", 25, 80, "C.UTF-8", false, true, ""},
      {"no TERM", nullptr, 25, 80, "C.UTF-8", false, true, ""},
  };
  const std::string report = kReport;
  const std::string title_lines =
      "                   LISTOMAT - file area listing sorter\r\n"
      "             LISTOMAT Version 2.0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir board;
    write_failing_board(board);
    Pty pty(c.rows, c.columns);
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    const pid_t pid = start_program(board, pty, c.term, c.locale, Input::Nothing);
    ASSERT_GT(pid, 0);
    int status = 0;
    const std::string out = output_until_exit(pty, pid, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string err = board.read("err");

    if (c.screen) {
      EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << "the alternate screen first";
      const std::string ending = "\x1b[?1049l" + report + "\r\r\n";  // ONLCR adds a CR
      ASSERT_GE(out.size(), ending.size());
      EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, title_lines);
      EXPECT_EQ(err, std::string(c.why) + "\n" + report + "\n");
    }
    std::string bar;
    for (int column = 0; column < 80; ++column) bar += cp437_glyph(0xDC, c.utf8 ? Charset::Utf8 : Charset::Ascii);
    EXPECT_EQ(out.find(bar) != std::string::npos, c.screen) << "the title bar";
    bool all_ascii = true;
    for (char ch : out) all_ascii = all_ascii && static_cast<unsigned char>(ch) < 0x80;
    EXPECT_EQ(all_ascii, !c.utf8 || !c.screen);
  }
}

// A night that ends normally on a terminal, the screen or plain lines: the
// shell's screen gets the ending back, and below it what the log's last
// line says, the counts and the time taken.
TEST(ProgramOnATerminal, ANormalEndShowsTheCountsAndTheTime) {
  for (const char* term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    test::TempDir board;
    board.write("BBS/LISTOMAT.CFG", test::ConfigItems{}.text());
    board.write("BBS/HEADER.TXT", "Header\r\n");
    board.write("BBS/SFFAREA.DAT", test::area_record(5, "C:\\FILES\\") +
                                       test::area_record(500, "C:\\SYSOP\\"));
    board.write("FILES/SFFILES.BBS", test::crlf({"H1", "H2", "B", "A"}));
    Pty pty(25, 80);
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    const pid_t pid = start_program(board, pty, term, "C.UTF-8", Input::Nothing);
    ASSERT_GT(pid, 0);
    int status = 0;
    const std::string out = output_until_exit(pty, pid, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << board.read("err");
    const std::regex ending(
        "WERE ALL DONE!\r\r?\nLISTOMAT ends: normal end, exit status 0; 2 areas: 1 re-sorted, "
        "0 copied, 1 skipped; \\d+ entr(y|ies) written, \\d+ upload lines? taken in; "
        "\\d+\\.\\d\\d s\r\n$");
    EXPECT_TRUE(std::regex_search(out, ending)) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  }
}

// A check of the board on a terminal that could show the screen: plain
// lines, with no screen drawn and the terminal's modes left as they were.
TEST(ProgramOnATerminal, ACheckPrintsPlainLines) {
  test::TempDir board;
  write_failing_board(board);
  Pty pty(25, 80);
  if (!pty.made()) GTEST_SKIP() << pty.why_not;
  const termios before = pty.modes();
  const pid_t pid = start_program(board, pty, "xterm", "C.UTF-8", Input::Terminal, {"--check"});
  ASSERT_GT(pid, 0);
  int status = 0;
  const std::string out = output_until_exit(pty, pid, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(out,
            "File Area 1: Path not found: rename C:\\NOWHERE\\SFFILES.BBS to "
            "C:\\NOWHERE\\FILE_LST.OLD (failure report, exit status 255)\r\n"
            "Check: 1 area (1 to re-sort, 0 to copy, 0 to skip), 1 problem, no warnings: the night "
            "would end with exit status 255, the failure report.\r\n");
  EXPECT_EQ(board.read("err"), "");
  const termios after = pty.modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// The screen of a run under way: title, bars, window and progress.
void run_screen(Console& c) {
  draw_title_block(c);
  c.set_colours(15, 0);
  c.set_window(7, 17);
  for (int area = 1; area <= 14; ++area) c.print("File Area: " + std::to_string(area) + "  SORTING!");
}

// Cells of the terminal's current screen that differ from the model.
int cells_off(const FakeTerminal& terminal, const Screen& screen) {
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  constexpr int kBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  int off = 0;
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kCols; ++column) {
      const Cell& cell = screen.at(row, column);
      const FakeTerminal::Glyph& glyph = terminal.at(row, column);
      if (glyph.text != cp437_to_utf8(cell.ch) || glyph.fg != kForeground[cell.attr & 15] ||
          glyph.bg != kBackground[(cell.attr >> 4) & 7])
        ++off;
    }
  return off;
}

// A pipe whose ends close with it (or earlier, by end()).
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    end(0);
    end(1);
  }
  void end(int which) {
    if (fds[which] >= 0) close(fds[which]);
    fds[which] = -1;
  }
  int fds[2] = {-1, -1};
};

// A child process that is killed and reaped if the test ends before it does.
struct Child {
  explicit Child(pid_t id) : pid(id) {}
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid;
};

bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Ctrl-Z in the middle of a run, of a pause and of a key wait: the run stops
// with the terminal as the shell wants it (the operator's screen, cursor
// shown, whole-screen scrolling, default colours, the modes as they were);
// fg draws the whole screen again, and a wait goes on until one key.
TEST(TerminalStop, CtrlZGivesTheShellTheTerminalAndFgTheScreenAgain) {
  enum class At { BetweenPrints, Pause, KeyWait };
  struct Case {
    const char* name;
    At at;
  };
  const Case cases[] = {
      {"between two prints", At::BetweenPrints},
      {"in a pause", At::Pause},
      {"in a key wait", At::KeyWait},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(25, 80);
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    const termios cooked = pty.modes();
    Pipe ready;  // child to test: the screen is drawn
    Pipe go_on;  // test to child: print, then end
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A job of its own, as a shell starts one, so SIGTSTP stops it.
      setpgid(0, 0);
      {
        Console console(make_terminal_display(true, pty.slave, pty.slave));
        run_screen(console);
        char byte = 'r';
        if (write(ready.fds[1], &byte, 1) != 1) _exit(3);
        if (c.at == At::BetweenPrints) {
          if (read(go_on.fds[0], &byte, 1) != 1) _exit(4);
          console.print("File Area: 15  SORTING!");
          if (read(go_on.fds[0], &byte, 1) != 1) _exit(4);  // the screen has been looked at
        } else if (c.at == At::Pause) {
          console.pause(30);
        } else {
          console.wait_key();
        }
      }
      _exit(0);
    }
    Child child(pid);
    ready.end(1);
    go_on.end(0);
    FakeTerminal terminal;
    char byte = 0;
    ASSERT_EQ(read(ready.fds[0], &byte, 1), 1);
    if (c.at != At::BetweenPrints) {
      ASSERT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; })) << "never waited";
    }
    terminal.run(pty.read_some(100));
    ASSERT_TRUE(terminal.alternate);

    kill(pid, SIGTSTP);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP);
    terminal.run(pty.read_some(100));
    EXPECT_FALSE(terminal.alternate);
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.region_top, 1);
    EXPECT_EQ(terminal.region_bottom, 25);
    EXPECT_TRUE(terminal.default_colours());
    EXPECT_EQ(terminal.row_text(1), std::string(80, '?')) << "the operator's screen as it was";
    EXPECT_EQ(pty.modes().c_lflag & (ICANON | ECHO), cooked.c_lflag & (ICANON | ECHO));

    // The model the screen must show again.
    Console model(std::make_unique<RecordingDisplay>());
    run_screen(model);
    kill(pid, SIGCONT);
    if (c.at == At::BetweenPrints) {
      model.print("File Area: 15  SORTING!");
      ASSERT_EQ(write(go_on.fds[1], "g", 1), 1);
    }
    EXPECT_TRUE(eventually([&] {
      terminal.run(pty.read_some(0));
      return terminal.alternate && cells_off(terminal, model.screen()) == 0;
    })) << cells_off(terminal, model.screen()) << " cells not drawn again";
    EXPECT_FALSE(terminal.cursor_visible);
    EXPECT_EQ(terminal.region_top, 7);
    EXPECT_EQ(terminal.region_bottom, 17);

    if (c.at == At::BetweenPrints) {
      ASSERT_EQ(write(go_on.fds[1], "g", 1), 1);
    } else {
      EXPECT_TRUE(eventually([&] { return (pty.modes().c_lflag & (ICANON | ECHO)) == 0; }))
          << "the keys are not taken again";
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the wait ended without a key";
      ASSERT_EQ(write(pty.master, "k", 1), 1);
    }
    ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pollfd left{pty.slave, POLLIN, 0};
    EXPECT_EQ(poll(&left, 1, 0), 0) << "the key was not taken";
    terminal.run(pty.read_some(100));
    EXPECT_FALSE(terminal.alternate);
  }
}

// The endings a resize may meet: between two progress lines (then the run
// ends normally), in a stop's pause, in the failure report's key wait.
enum class Ending { Normal, StopPause, FailureKey };

// What a stop or the failure report prints before its wait.
void print_up_to_the_wait(Console& c, Ending ending) {
  if (ending == Ending::StopPause) {
    c.begin_report();
    c.print("Missing information file!");
    c.print("");
    c.print("Please read LISTOMAT.DOC!");
  } else if (ending == Ending::FailureKey) {
    c.begin_report();
    c.print("");
    c.print("Disk full: write C:\\BBS\\ALLFILES.TXT");
    c.print("");
    c.print("Press any key to return to system");
  }
}

// The rest of the run after its screen, up to its ending; the test's
// go-ahead between two prints is a byte on `go_on`.
void run_to_the_end(Console& c, Ending ending, int go_on) {
  char byte = 0;
  print_up_to_the_wait(c, ending);
  if (ending == Ending::Normal) {
    if (read(go_on, &byte, 1) != 1) _exit(4);
    c.print("File Area: 15  SORTING!");
    if (read(go_on, &byte, 1) != 1) _exit(4);  // the screen has been looked at
    c.print("");
    c.print("WERE ALL DONE!");
    c.pause(0);
  } else if (ending == Ending::StopPause) {
    c.pause(30);
  } else {
    c.wait_key();
    return;
  }
  c.restore_window();
  c.clear_screen();
}

// A resize in the middle of a run: the terminal, grown, shows the whole
// screen again (whatever the resize left on it) and the wait goes on; shrunk
// below 80x25, it shows the operator's screen with one line that says so and
// the ending so far (as many of the last lines as fit below it), then plain
// lines. Either way the operator's screen keeps the run's ending.
TEST(TerminalResize, TheWholeScreenAgainOrPlainLinesAndTheEndingKept) {
  struct Case {
    const char* name;
    int rows;
    int columns;
    Ending ending;
    bool plain;
    std::vector<std::string> kept;  // the operator's screen from row 1 at the end
  };
  const Case cases[] = {
      {"grown between two prints", 30, 100, Ending::Normal, false, {"WERE ALL DONE!"}},
      {"grown in a key wait", 40, 132, Ending::FailureKey, false,
       {"Disk full: write C:\\BBS\\ALLFILES.TXT"}},
      {"narrower between two prints", 10, 79, Ending::Normal, true,
       {"listomat: the terminal is now 79x10, smaller than 80x25: plain output",
        "File Area: 8  SORTING!", "File Area: 9  SORTING!", "File Area: 10  SORTING!",
        "File Area: 11  SORTING!", "File Area: 12  SORTING!", "File Area: 13  SORTING!",
        "File Area: 14  SORTING!", "File Area: 15  SORTING!", "", "WERE ALL DONE!"}},
      {"lower in a stop's pause", 24, 80, Ending::StopPause, true,
       {"listomat: the terminal is now 80x24, smaller than 80x25: plain output",
        "Missing information file!", "", "Please read LISTOMAT.DOC!"}},
      {"smaller in a key wait", 20, 70, Ending::FailureKey, true,
       {"listomat: the terminal is now 70x20, smaller than 80x25: plain output",
        "Disk full: write C:\\BBS\\ALLFILES.TXT", "", "Press any key to return to system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(25, 80);
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    Pipe ready;  // child to test: the screen is drawn
    Pipe go_on;  // test to child: go on
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A session whose terminal this is, so a resize sends it SIGWINCH.
      if (setsid() < 0 || ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(2);
      {
        Console console(make_terminal_display(true, pty.slave, pty.slave));
        run_screen(console);
        char byte = 'r';
        if (write(ready.fds[1], &byte, 1) != 1) _exit(3);
        run_to_the_end(console, c.ending, go_on.fds[0]);
      }
      _exit(0);
    }
    Child child(pid);
    ready.end(1);
    go_on.end(0);
    char byte = 0;
    ASSERT_EQ(read(ready.fds[0], &byte, 1), 1);
    const bool waits = c.ending != Ending::Normal;
    if (waits) {
      ASSERT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; })) << "never waited";
    }
    FakeTerminal terminal;
    terminal.run(pty.read_some(100));
    ASSERT_TRUE(terminal.alternate);

    terminal.run("\x1b[r\x1b[0m\x1b[2J");  // what the resize left
    pty.resize(c.rows, c.columns);
    Console model(std::make_unique<RecordingDisplay>());
    run_screen(model);
    print_up_to_the_wait(model, c.ending);
    if (!waits) {
      model.print("File Area: 15  SORTING!");
      ASSERT_EQ(write(go_on.fds[1], "g", 1), 1);
    }
    std::string after;  // what the terminal got after the resize
    EXPECT_TRUE(eventually([&] {
      const std::string bytes = pty.read_some(0);
      after += bytes;
      terminal.run(bytes);
      return c.plain ? terminal.row_text(1).rfind(c.kept[0], 0) == 0
                     : cells_off(terminal, model.screen()) == 0;
    })) << cells_off(terminal, model.screen()) << " cells not drawn again";
    EXPECT_EQ(terminal.alternate, !c.plain);
    if (!c.plain) {
      EXPECT_EQ(terminal.region_top, 7);
      EXPECT_EQ(terminal.region_bottom, 17);
    }
    int status = 0;
    if (waits) {
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the wait ended without a key";
      ASSERT_EQ(write(pty.master, "k", 1), 1);
    } else {
      ASSERT_EQ(write(go_on.fds[1], "g", 1), 1);
    }
    ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string bytes = pty.read_some(100);
    after += bytes;
    terminal.run(bytes);

    EXPECT_FALSE(terminal.alternate);
    EXPECT_TRUE(terminal.cursor_visible);
    for (std::size_t line = 0; line <= c.kept.size(); ++line) {
      const std::string text = line < c.kept.size() ? c.kept[line] : "";
      EXPECT_EQ(terminal.row_text(static_cast<int>(line) + 1), text + std::string(80 - text.size(), '?'))
          << "row " << line + 1;
    }
    if (c.plain) {
      const std::size_t left = after.find("\x1b[?1049l");
      ASSERT_NE(left, std::string::npos);
      EXPECT_EQ(after.find('\x1b', left + 1), std::string::npos) << "plain lines drawn on";
    }
  }
}

// The built program, its terminal resized while the failure report waits
// for a key: grown, the whole screen is drawn again (its title bar too);
// shrunk, the operator's screen comes back with one line that says so and
// the report, in plain lines. The key ends the run with the report's message
// on the operator's screen, as ever.
TEST(ProgramOnATerminal, AResizeWhileTheFailureReportWaitsForAKey) {
  struct Case {
    const char* name;
    int rows;
    int columns;
    bool plain;
  };
  const Case cases[] = {
      {"grown", 30, 100, false},
      {"shrunk", 20, 70, true},
  };
  const std::string report = kReport;
  const std::string bar = cp437_text(std::string(80, '\xDC'), Charset::Utf8);
  const std::string prompt = "Press any key to return to system";
  const std::string plain_lines = "\x1b[?1049llistomat: the terminal is now 70x20, smaller than 80x25: "
                                  "plain output\r\r\n" + report + "\r\r\n\r\r\n" + prompt +
                                  "\r\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir board;
    write_failing_board(board);
    Pty pty(25, 80);
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    Child child(start_program(board, pty, "xterm", "C.UTF-8", Input::Keys));
    ASSERT_GT(child.pid, 0);
    std::string out;
    ASSERT_TRUE(eventually([&] {
      out += pty.read_some(0);
      return (pty.modes().c_lflag & ICANON) == 0 && out.find(prompt) != std::string::npos;
    })) << "never waited for a key: " << out;
    out += pty.read_some(50);

    pty.resize(c.rows, c.columns);
    std::string after;
    EXPECT_TRUE(eventually([&] {
      after += pty.read_some(0);
      return after.find(c.plain ? plain_lines : bar) != std::string::npos;
    })) << "after the resize: " << after;
    int status = 0;
    EXPECT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the wait ended without a key";
    ASSERT_EQ(write(pty.master, "k", 1), 1);
    ASSERT_TRUE(eventually([&] {
      after += pty.read_some(0);
      return waitpid(child.pid, &status, WNOHANG) == child.pid;
    }));
    child.pid = 0;
    after += pty.read_some(50);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(board.read("err"), "");
    const std::string ending = c.plain ? plain_lines : "\x1b[?1049l" + report + "\r\r\n";
    ASSERT_GE(after.size(), ending.size()) << after;
    EXPECT_EQ(after.substr(after.size() - ending.size()), ending);
  }
}

}  // namespace
}  // namespace listomat

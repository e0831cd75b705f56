/*
 * Checks the console from single bytes up to what a terminal would show. Console tests put a
 * recording display behind it and read back the calls. Log tests print into memory streams and
 * compare the text, while terminal tests send the display's escape sequences through a pipe into a
 * fake terminal and compare its cells with the console's own screen. The key tests need real
 * terminal modes and so use a pseudo-terminal. Where a fixture owns the stream or descriptor, the
 * console has to be destroyed before that is closed, since a display may still write as it ends.
 */
#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/displays.h"
#include "console/deferred_lines.h"
#include "console/journal.h"
#include "console/fake_terminal.h"
#include "console/pseudo_terminal.h"
#include "support/recording_display.h"

namespace listomat {
namespace {

// Spot checks of single bytes, among them control codes that have a picture of their own here
// (0x02 is a face, 0x7F a house), and then a string, whose glyphs must come out joined in order.
TEST(CodePage437, ShowsEachByteAsItsGlyph) {
  struct Case {
    const char* name;
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {"lower half block", 220, "\u2584"},
      {"upper half block", 223, "\u2580"},
      {"continuation marker face", 0x02, "\u263B"},
      {"u with diaeresis", 0x81, "\u00FC"},
      {"vertical line", 0xB3, "\u2502"},
      {"full block", 0xDB, "\u2588"},
      {"sharp s", 0xE1, "\u00DF"},
      {"NUL shows blank", 0x00, " "},
      {"house", 0x7F, "\u2302"},
      {"plain letter", 'A', "A"},
      {"last byte", 0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.byte), c.utf8) << c.name;
  // The literal is split because a hex escape takes in every hex digit after it: written together,
  // \xDCA would be one escape. The length is given, so the view does not depend on a terminator.
  EXPECT_EQ(cp437_to_utf8(std::string_view("\xDC" "A\x02", 3)), "\u2584A\u263B");
}

// A slip in the table shows as two bytes with the same glyph; only NUL and
// the space share one.
TEST(CodePage437, EveryByteHasAGlyphOfItsOwn) {
  std::set<std::string> seen;
  // Byte 0 is left out, since its blank would clash with that of byte 32.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string glyph(cp437_to_utf8(static_cast<unsigned char>(byte)));
    EXPECT_FALSE(glyph.empty()) << byte;
    // The second member of insert's result is false when the set already holds the glyph, which
    // names the later byte of a repeated pair.
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats " << glyph;
  }
}

// Where the host's character set is not UTF-8 the drawing characters show as
// ASCII, and nothing else outside printable ASCII reaches the terminal.
TEST(CodePage437, AsciiStandInsOutsideUtf8) {
  struct Case {
    const char* name;
    unsigned char byte;
    char shown;
  };
  const Case cases[] = {
      {"single horizontal line", 0xC4, '-'},  {"double horizontal line", 0xCD, '='},
      {"single vertical line", 0xB3, '|'},    {"double vertical line", 0xBA, '|'},
      {"single corner", 0xDA, '+'},           {"double corner", 0xBC, '+'},
      {"mixed junction", 0xB5, '+'},          {"single cross", 0xC5, '+'},
      {"double cross", 0xCE, '+'},            {"last corner", 0xD9, '+'},
      {"light shade", 0xB0, '#'},             {"dark shade", 0xB2, '#'},
      {"full block", 0xDB, '#'},              {"lower half block", 0xDC, '#'},
      {"left half block", 0xDD, '#'},         {"upper half block", 0xDF, '#'},
      {"u with diaeresis", 0x81, '?'},        {"continuation marker face", 0x02, '?'},
      {"house", 0x7F, '?'},                   {"black square", 0xFE, '?'},
      {"escape", 0x1B, '?'},                  {"NUL shows blank", 0x00, ' '},
      {"plain letter", 'A', 'A'},             {"tilde", '~', '~'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437_glyph(c.byte, Charset::Ascii), std::string(1, c.shown)) << c.name;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view shown = cp437_glyph(static_cast<unsigned char>(byte), Charset::Ascii);
    // One character for each byte keeps columns aligned, and the check must stop here on failure
    // because shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u) << byte;
    EXPECT_TRUE(shown[0] >= 0x20 && shown[0] < 0x7F) << "byte " << byte;
    // Printable ASCII stands for itself, so an ordinary text reads the same in either set.
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(shown[0], byte);
    }
    // With Utf8 the function that takes a charset must agree with the one that does not.
    EXPECT_EQ(cp437_glyph(static_cast<unsigned char>(byte), Charset::Utf8),
              cp437_to_utf8(static_cast<unsigned char>(byte)));
  }
}

// A text shows as its bytes' glyphs one after another, in either set, with
// runs of printable ASCII between the others.
TEST(CodePage437, TextShowsAsItsGlyphsInOrder) {
  // Each of the 256 bytes is followed by the same four printable characters, 1280 bytes in all, so
  // the conversion passes from a plain run to a byte of every value and back again.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) {
    every += static_cast<char>(byte);
    every += "ab ~";
  }
  for (Charset charset : {Charset::Utf8, Charset::Ascii}) {
    std::string glyphs;
    // The expected text is built one byte at a time, so a fault in how runs are copied cannot hide
    // in both sides of the comparison.
    for (char c : every) glyphs += cp437_glyph(static_cast<unsigned char>(c), charset);
    EXPECT_EQ(cp437_text(every, charset), glyphs);
  }
  EXPECT_EQ(cp437_text("", Charset::Utf8), "");
}

// The display is given ticks, not seconds, at about 18.2 to the second and rounded to the nearest:
// 3 seconds are 54.6 ticks and become 55, while 1 second is 18.2 and becomes 18.
TEST(ConsoleTest, PauseCountsTheBoardsClockTicks) {
  struct Case {
    const char* name;
    int seconds;
    const char* event;
  };
  const Case cases[] = {
      {"one second", 1, "pause 18"},
      {"three seconds", 3, "pause 55"},
      {"ten seconds", 10, "pause 182"},
      {"no time", 0, "pause 0"},
  };
  for (const Case& c : cases) {
    auto recording = std::make_unique<RecordingDisplay>();
    // The reference is taken before the move, because the console owns the display from then on;
    // it holds for as long as the console lives.
    RecordingDisplay& display = *recording;
    Console console(std::move(recording));
    console.pause(c.seconds);
    EXPECT_EQ(display.events, std::vector<std::string>{c.event}) << c.name;
  }
}

// Printed text goes to both the screen and the log, drawn text to the screen alone, and clears,
// tones and bells reach the display as events of their own.
TEST(ConsoleTest, PrintsAndDrawsOnTheScreenButLogsOnlyPrints) {
  auto recording = std::make_unique<RecordingDisplay>();
  RecordingDisplay& display = *recording;
  Console console(std::move(recording));
  console.clear_screen();
  console.print("abc", false);
  console.draw("\xDC\xDC");
  console.print("def");
  console.tone(75, 20);
  console.bell();

  // The drawn half blocks leave no trace here, not even the end of their line: the log joins "abc"
  // and "def".
  EXPECT_EQ(display.log, "abcdef\n");
  EXPECT_EQ(display.events, (std::vector<std::string>{"clear", "tone 75 20", "bell"}));
  // On the screen the drawing follows "abc" and ends row 1, so "def" lands in row 2 and its own
  // line end puts the cursor in row 3.
  EXPECT_EQ(console.screen().row_text(1).substr(0, 6), "abc\xDC\xDC ");
  EXPECT_EQ(console.screen().row_text(2).substr(0, 4), "def ");
  EXPECT_EQ(console.screen().cursor_row(), 3);
}

// The lines of an area prepared ahead are held and shown in its turn as
// they were printed: each text, whether it ended its line, and its priority.
TEST(ConsoleTest, DeferredLinesComeOutAsTheyWerePrinted) {
  Console held(std::make_unique<DeferredLines>());
  held.print("Reading File Area 2 listing.");
  held.print("Sorting large file list. 1 ", false);
  held.print("DONE!");
  held.draw("\xDC", false);
  held.warn("File Area: 2  new lines arrived; sorting again.");
  held.print("An error", LinePriority::Error);
  auto recording = std::make_unique<RecordingDisplay>();
  RecordingDisplay& display = *recording;
  Console console(std::move(recording));
  // The console hands its display back as the base type. The cast holds only because `held` was
  // built on a DeferredLines a few lines up.
  static_cast<const DeferredLines&>(held.display()).show_on(console);
  EXPECT_EQ(display.log,
            "Reading File Area 2 listing.\nSorting large file list. 1 DONE!\n"
            "File Area: 2  new lines arrived; sorting again.\nAn error\n");
  EXPECT_EQ(display.warnings, "File Area: 2  new lines arrived; sorting again.\n");
  EXPECT_EQ(display.errors, "An error\n");
  // The half block was drawn with its line left open, so the warning printed after it continues in
  // row 3, behind the block.
  EXPECT_EQ(console.screen().row_text(3).substr(0, 2), "\xDC" "F") << "drawn, not logged";
}

// The log display writing into memory streams, read back once closed.
class LogDisplayTest : public ::testing::Test {
 protected:
  // open_memstream allocates the buffer and lets it grow; the pointer and size kept here are to be
  // relied on only after a flush or a close.
  void SetUp() override {
    out_stream = open_memstream(&out_buffer, &out_size);
    err_stream = open_memstream(&err_buffer, &err_size);
    ASSERT_NE(out_stream, nullptr);
    ASSERT_NE(err_stream, nullptr);
    console = std::make_unique<Console>(make_log_display(out_stream, err_stream));
  }
  void TearDown() override {
    // The buffers belong to the test once their streams are closed, which finish() does. Freeing
    // one while its stream was open would leave the stream writing to freed memory.
    std::free(out_buffer);
    std::free(err_buffer);
  }
  // Ends the run and gives what each stream received.
  void finish() {
    // The console goes first because a line still open, such as "left open" below, gets its line
    // end as the display is destroyed, and that needs an open stream.
    console.reset();
    std::fclose(out_stream);
    std::fclose(err_stream);
    // Copied by size only now, since closing the streams settles the final buffer and length.
    out.assign(out_buffer, out_size);
    err.assign(err_buffer, err_size);
  }

  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  char* err_buffer = nullptr;
  std::size_t err_size = 0;
  std::FILE* out_stream = nullptr;
  std::FILE* err_stream = nullptr;
  std::unique_ptr<Console> console;
  std::string out;
  std::string err;
};

// Everything that only concerns a screen (clears, colours, positions, drawing, tones, pauses) must
// leave nothing in a log. begin_report() is the turning point: it ends the line open on the first
// stream, and what is printed after it goes to the second.
TEST_F(LogDisplayTest, WritesPlainLinesAndSendsTheReportToErr) {
  console->clear_screen();
  console->set_colours(0, 1);
  console->locate(6, 1);
  console->draw(std::string(80, '\xDC'));
  console->set_colours(15, 0);
  console->set_window(7, 17);
  console->print("File Area: 5  SORTING!");
  console->print("Sorting large file list. (1 of 2) ", false);
  console->print("DONE!");
  console->print("Box \xDB\x02");
  console->print("open at the stop", false);
  console->tone(100, 25);
  console->bell();
  console->pause(3);
  EXPECT_FALSE(console->interactive());
  console->begin_report();
  console->print("LISTOMAT is not able to handle over 700 files!");
  console->print("");
  console->print("left open", false);
  finish();

  EXPECT_EQ(out,
            "File Area: 5  SORTING!\n"
            "Sorting large file list. (1 of 2) DONE!\n"
            "Box \u2588\u263B\n"
            "open at the stop\n");
  EXPECT_EQ(err, "LISTOMAT is not able to handle over 700 files!\n\nleft open\n");
  // Both streams are searched for escape and bell characters, so no terminal control may slip into
  // either one.
  for (const std::string* text : {&out, &err}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\a'), std::string::npos) << *text;
  }
}

// A line is in the log as soon as it is printed, so a log being watched
// shows each step as it starts; a batch's lines (an area's steps done ahead)
// come together at its end.
TEST_F(LogDisplayTest, ALineIsWrittenAtOnceAndABatchAtItsEnd) {
  // Reads the stream while it is still open. The buffer is sure to be current only after a flush,
  // so the checks below rest on the display flushing at the moment it should.
  const auto written = [&] { return std::string(out_buffer, out_size); };
  console->print("Renaming one.");
  EXPECT_EQ(written(), "Renaming one.\n");
  console->begin_batch();
  console->print("Reading File Area 2 listing.");
  console->print("Saving... ", false);
  console->print("DONE!");
  // Three prints have been made since the batch began, and the stream still holds only what came
  // before it.
  EXPECT_EQ(written(), "Renaming one.\n");
  console->end_batch();
  EXPECT_EQ(written(), "Renaming one.\nReading File Area 2 listing.\nSaving... DONE!\n");
  console->print("SORTING DONE!");
  EXPECT_EQ(written(), "Renaming one.\nReading File Area 2 listing.\nSaving... DONE!\nSORTING DONE!\n");
  // A batch inside another (an area's held lines inside its turn) comes out
  // with the outer one.
  const std::string before = written();
  {
    // A Batch object lasts for its scope: the batch opens with it and ends at the closing brace,
    // which is why the braces here matter.
    const Console::Batch turn(*console);
    console->print("Renaming three.");
    {
      const Console::Batch held(*console);
      console->print("Reading File Area 3 listing.");
    }
    console->print("File Area: 3  SORTING DONE!");
    // The inner batch has ended by now but the outer one has not, so still nothing may have come
    // out.
    EXPECT_EQ(written(), before);
  }
  EXPECT_EQ(written(), before + "Renaming three.\nReading File Area 3 listing.\n"
                                "File Area: 3  SORTING DONE!\n");
  finish();
}

// The host's character set is asked for once, and only when a line holds
// a character that shows differently in UTF-8 and in ASCII.
TEST_F(LogDisplayTest, AsksForTheCharacterSetOnlyWhenALineNeedsIt) {
  int asked = 0;
  // Replaces the console that SetUp made with one whose character set comes from a callback, so
  // the test can count the questions.
  console = std::make_unique<Console>(make_log_display(out_stream, err_stream, [&] {
    ++asked;
    return Charset::Ascii;
  }));
  // Backslash and tilde are printable ASCII and look the same in both sets, so this line gives no
  // reason to ask.
  console->print("Renaming C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD ~!");
  EXPECT_EQ(asked, 0);
  console->print("Box \xDB");
  // Both the tab and the line character would need the character set again, yet the count stays at
  // 1: the first answer is kept.
  console->print("Tab\tand more \xC4");
  EXPECT_EQ(asked, 1);
  finish();
  EXPECT_EQ(out, "Renaming C:\\FILES\\SFFILES.BBS to C:\\FILES\\FILE_LST.OLD ~!\nBox #\nTab?and more -\n");
}

TEST_F(LogDisplayTest, WritesAsciiStandInsOutsideUtf8) {
  console = std::make_unique<Console>(make_log_display(out_stream, err_stream, Charset::Ascii));
  console->draw(std::string(80, '\xDC'));
  console->print("Box \xDB\x02 \xC4\xCD\xB3\xC9\x81");
  console->begin_report();
  console->print("Error in Configuration file! Unable to read SFFILES.\xB0");
  finish();
  EXPECT_EQ(out, "Box #? -=|+?\n");
  EXPECT_EQ(err, "Error in Configuration file! Unable to read SFFILES.#\n");
}

// What a log display wrote of the lines `night` printed, on each stream.
struct Written {
  std::string out, err;
};
// Runs one night against a fresh log display with the given settings, always in UTF-8, and returns
// the text of both streams.
Written log_of(const LogSettings& settings, const std::function<void(Console&)>& night) {
  char* out_buffer = nullptr;
  char* err_buffer = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* err = open_memstream(&err_buffer, &err_size);
  {
    // The block ends the console before the streams are closed, so a line the night left open is
    // finished while there is still a stream to take it.
    Console console(make_log_display(out, err, Charset::Utf8, settings));
    night(console);
  }
  std::fclose(out);
  std::fclose(err);
  // The copies have to be made between closing, which settles buffers and sizes, and freeing.
  Written w{std::string(out_buffer, out_size), std::string(err_buffer, err_size)};
  std::free(out_buffer);
  std::free(err_buffer);
  return w;
}

// A night's lines as each kind of log writes them. A journal gets every
// line whole, after its priority, and no empty line; a summary keeps the warnings and errors
// and the lines for a summary alone; a plain full log is as it ever was.
TEST(LogDisplay, EachKindOfLogWritesTheLinesItKeeps) {
  const auto night = [](Console& con) {
    con.print("LISTOMAT Version 2.0");
    con.set_window(7, 17);
    con.print("Renaming C:\\A\\SFFILES.BBS to C:\\A\\FILE_LST.OLD.");
    con.warn("Recovering File Area 1 from an interrupted run: C:\\A\\SFFILES.BBS is whole.");
    con.print("Sorting large file list. 1 ", false);
    con.print("DONE!");
    // A warning begun here is finished by a print of ordinary priority. The joined line counts as
    // a warning: the journal shows it once, marked <4>, and a summary keeps it whole.
    con.print("File Area: 2  took in 1 line", false, LinePriority::Warning);
    con.print(" uploaded during the run.");
    con.print("Reading File Area 3 listing.");
    con.begin_report();
    // Meant for summaries alone, so this text is missing from the expected output of the full
    // logs.
    con.summarise("The night ends in File Area 3.", LinePriority::Error);
    // An empty line tells the two formats apart: plain logs keep it, and a journal drops it even
    // though its priority is Error.
    con.print("", LinePriority::Error);
    con.warn("Restored C:\\C\\SFFILES.BBS from C:\\C\\FILE_LST.OLD.");
    con.print("LISTOMAT is not able to handle over 700 files!", LinePriority::Error);
    // Of ordinary priority and without a line end: full logs finish the line when the console
    // goes, and a summary leaves it out.
    con.print("left open", false);
  };
  const std::string full_out =
      "LISTOMAT Version 2.0\n"
      "Renaming C:\\A\\SFFILES.BBS to C:\\A\\FILE_LST.OLD.\n"
      "Recovering File Area 1 from an interrupted run: C:\\A\\SFFILES.BBS is whole.\n"
      "Sorting large file list. 1 DONE!\n"
      "File Area: 2  took in 1 line uploaded during the run.\n"
      "Reading File Area 3 listing.\n";
  const std::string full_err =
      "\nRestored C:\\C\\SFFILES.BBS from C:\\C\\FILE_LST.OLD.\n"
      "LISTOMAT is not able to handle over 700 files!\nleft open\n";
  // The numbers in angle brackets are syslog levels that the journal reads from the start of a
  // line: 3 for an error, 4 for a warning and 6 for information. The blank line that opens the
  // plain report has no counterpart here.
  const std::string journal_err =
      "<4>Restored C:\\C\\SFFILES.BBS from C:\\C\\FILE_LST.OLD.\n"
      "<3>LISTOMAT is not able to handle over 700 files!\n<6>left open\n";
  // Each stream has its own journal setting, so one case marks only the report's lines while
  // progress stays plain.
  const struct {
    const char* name;
    LogSettings settings;  // summary, progress to the journal, report to the journal
    std::string out, err;
  } cases[] = {
      {"full, plain", {false, false, false}, full_out, full_err},
      {"full, both streams on the journal", {false, true, true},
       "<6>LISTOMAT Version 2.0\n"
       "<6>Renaming C:\\A\\SFFILES.BBS to C:\\A\\FILE_LST.OLD.\n"
       "<4>Recovering File Area 1 from an interrupted run: C:\\A\\SFFILES.BBS is whole.\n"
       "<6>Sorting large file list. 1 DONE!\n"
       "<4>File Area: 2  took in 1 line uploaded during the run.\n"
       "<6>Reading File Area 3 listing.\n",
       journal_err},
      {"full, the report's stream on the journal", {false, false, true}, full_out, journal_err},
      {"summary, plain", {true, false, false},
       "Recovering File Area 1 from an interrupted run: C:\\A\\SFFILES.BBS is whole.\n"
       "File Area: 2  took in 1 line uploaded during the run.\n",
       "The night ends in File Area 3.\n\n"
       "Restored C:\\C\\SFFILES.BBS from C:\\C\\FILE_LST.OLD.\n"
       "LISTOMAT is not able to handle over 700 files!\n"},
      {"summary, both streams on the journal", {true, true, true},
       "<4>Recovering File Area 1 from an interrupted run: C:\\A\\SFFILES.BBS is whole.\n"
       "<4>File Area: 2  took in 1 line uploaded during the run.\n",
       "<3>The night ends in File Area 3.\n"
       "<4>Restored C:\\C\\SFFILES.BBS from C:\\C\\FILE_LST.OLD.\n"
       "<3>LISTOMAT is not able to handle over 700 files!\n"},
  };
  // The same night is run afresh for each case, so differences in the output come from the
  // settings alone.
  for (const auto& c : cases) {
    const Written w = log_of(c.settings, night);
    EXPECT_EQ(w.out, c.out) << c.name;
    EXPECT_EQ(w.err, c.err) << c.name;
  }
}

// A stream is the journal when JOURNAL_STREAM names its device and inode,
// in decimal, and nothing else.
TEST(Journal, AStreamIsTheJournalWhenJournalStreamNamesIt) {
  // Two files open at the same time have different inodes, so `other` can serve as a stream that
  // the value does not name.
  std::FILE* file = std::tmpfile();
  std::FILE* other = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_NE(other, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(fileno(file), &st), 0);
  const std::string device = std::to_string(st.st_dev);
  const std::string inode = std::to_string(st.st_ino);
  // A value must match to its last character. A space or sign in front, which the C number
  // functions would accept, has to be refused, as has anything after the inode. Twenty zeros added
  // to the inode multiply it by 10 to the 20th, past the 64-bit limit of about 1.8 times 10 to the
  // 19th, so the number must not wrap round to a match.
  const struct {
    const char* name;
    std::optional<std::string> journal_stream;  // none: not set
    bool is_journal;
  } cases[] = {
      {"its device and inode", device + ":" + inode, true},
      {"not set", std::nullopt, false},
      {"empty", "", false},
      {"another inode", device + ":" + std::to_string(st.st_ino + 1), false},
      {"another device", std::to_string(st.st_dev + 1) + ":" + inode, false},
      {"inode alone", inode, false},
      {"no inode", device + ":", false},
      {"more after the inode", device + ":" + inode + "x", false},
      {"a space before", " " + device + ":" + inode, false},
      {"a sign", "+" + device + ":" + inode, false},
      {"too large", device + ":" + inode + "00000000000000000000", false},
  };
  for (const auto& c : cases) {
    // A variable that is not set is passed as a null pointer, as getenv reports it, and so stays
    // distinct from an empty value.
    const char* value = c.journal_stream ? c.journal_stream->c_str() : nullptr;
    EXPECT_EQ(is_journal_stream(fileno(file), value), c.is_journal) << c.name;
  }
  EXPECT_FALSE(is_journal_stream(fileno(other), (device + ":" + inode).c_str())) << "another file";
  // A stream of the journal is a socket, no file: a pipe stands in for one.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // This overwrites the file's numbers in `st`; the strings made from them earlier are copies and
  // do not change.
  ASSERT_EQ(fstat(ends[1], &st), 0);
  const std::string pipe_named = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  EXPECT_TRUE(is_journal_stream(ends[1], pipe_named.c_str())) << "a pipe";
  EXPECT_FALSE(is_journal_stream(fileno(file), pipe_named.c_str())) << "the file, named the pipe";
  close(ends[0]);
  close(ends[1]);
  std::fclose(file);
  std::fclose(other);
}

// The terminal's colour numbers for the board's 16 foregrounds and 8 backgrounds.
constexpr std::array<int, 16> kForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                             90, 94, 92, 96, 91, 95, 93, 97};
// The board gives blue the lowest colour bit and red the third, and the terminal has them the
// other way round, so the tables are not in counting order: colour 1 is 44 and colour 4 is 41,
// colour 3 is 46 and colour 6 is 43. The foregrounds follow the same pattern, their upper eight
// being the bright ones from 90 on.
constexpr std::array<int, 8> kBackground = {40, 44, 42, 46, 41, 45, 43, 47};

// The terminal display writing into a pipe that a fake terminal reads.
class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    // Neither end blocks: output that outgrows the pipe is lost and shows as
    // a wrong screen rather than a hung test.
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    // Reading without blocking is also what ends drain(): the write end stays open, so an empty
    // pipe would otherwise hold the read for ever.
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    start(Charset::Utf8);
  }
  void start(Charset glyphs) {
    // The old display is destroyed before the new one is made, so whatever it writes as it goes
    // comes ahead of the new one's output in the pipe.
    console.reset();
    charset = glyphs;
    // The -1 stands where the key tests pass a terminal to read from, so here there is no keyboard
    // and waits have to come back by themselves.
    console = std::make_unique<Console>(make_terminal_display(true, -1, fds[1], charset));
  }
  void TearDown() override {
    // The console must go while the pipe is open, since its display may still write to it.
    console.reset();
    close(fds[0]);
    close(fds[1]);
  }
  // What the display wrote since the last call, run on the terminal.
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    // The fake terminal keeps its state from one call to the next, so each drain carries on from
    // the screen the last one left. The raw bytes are returned for tests that measure or search
    // them.
    terminal.run(bytes);
    return bytes;
  }
  void expect_terminal_shows_screen(const std::string& step) {
    const Screen& screen = console->screen();
    int wrong = 0;
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kCols; ++column) {
        const Cell& cell = screen.at(row, column);
        const FakeTerminal::Glyph& glyph = terminal.at(row, column);
        // The low four bits of an attribute are the foreground and the next three the background.
        // Attribute 0x1E, for example, is foreground 14 on background 1 and must show as 93 on 44.
        const bool same = glyph.text == cp437_glyph(cell.ch, charset) &&
                          glyph.fg == kForeground[cell.attr & 15] &&
                          glyph.bg == kBackground[(cell.attr >> 4) & 7];
        // At most three wrong cells are reported for a step, so a screen shifted by one row does
        // not bury the first useful message.
        if (!same && ++wrong <= 3)
          ADD_FAILURE() << step << ": row " << row << " column " << column << " shows '"
                        << glyph.text << "' " << glyph.fg << "/" << glyph.bg;
      }
    }
  }

  int fds[2] = {-1, -1};
  // Kept beside the console so that the expected glyphs come from the same set the display was
  // made with.
  Charset charset = Charset::Utf8;
  std::unique_ptr<Console> console;
  FakeTerminal terminal;
};

// The steps share one console and build on each other: colours, window and cursor carry over from
// step to step, so their order matters. After each step the terminal must match the screen in
// every cell and have the same scrolling region as the console's window.
TEST_F(TerminalDisplayTest, TheTerminalFollowsTheScreenThroughARun) {
  struct Step {
    const char* name;
    std::function<void(Console&)> run;
  };
  const Step steps[] = {
      {"clear", [](Console& c) { c.clear_screen(); }},
      {"attribution",
       [](Console& c) {
         c.locate(4, 1);
         c.set_colours(14, 0);
         c.print(std::string(19, ' ') + "LISTOMAT attribution");
       }},
      {"upper bar",
       [](Console& c) {
         c.locate(6, 1);
         c.set_colours(0, 1);
         c.draw(std::string(80, '\xDC'));
       }},
      {"lower bar",
       [](Console& c) {
         c.locate(18, 1);
         c.draw(std::string(80, '\xDF'));
       }},
      {"version and window",
       [](Console& c) {
         c.set_colours(8, 0);
         c.print(std::string(13, ' ') + "LISTOMAT 2.0");
         c.set_colours(15, 0);
         c.set_window(7, 17);
       }},
      {"progress scrolls the window",
       [](Console& c) {
         // Fourteen areas of two lines each send 28 lines through a window of 11 rows, so most of
         // them scroll.
         for (int area = 1; area <= 14; ++area) {
           c.print("File Area: " + std::to_string(area) + "  SORTING!");
           c.print("Sorting large file list. (1 of 2) ", false);
           c.print("DONE!");
         }
       }},
      {"long line wraps on the last row", [](Console& c) { c.print(std::string(170, '\x02')); }},
      {"one print scrolls more than the window holds",
       [](Console& c) { c.print(std::string(80 * 13 + 7, '\xB3')); }},
      {"new colours blank the rows that scroll in",
       [](Console& c) {
         // The window is full by now, so these lines scroll it, and the rows that come in must be
         // blank in background 4, not in the old black.
         c.set_colours(12, 4);
         c.print("Merging has failed!");
         c.print("");
       }},
      {"bottom right corner",
       [](Console& c) {
         // Row 25 lies below the window. Eighty characters reach the last cell of the screen,
         // where a terminal's own wrapping could scroll everything up by a row.
         c.locate(25, 1);
         c.print(std::string(80, '#'), false);
       }},
      {"whole screen window scrolls everything",
       [](Console& c) {
         c.set_colours(7, 0);
         c.restore_window();
         // Thirty lines are more than the 25 rows, so with the window restored the whole screen
         // scrolls, title and bars included.
         for (int line = 0; line < 30; ++line) c.print("line " + std::to_string(line));
       }},
      {"clear the whole screen", [](Console& c) { c.clear_screen(); }},
  };
  for (const Step& step : steps) {
    step.run(*console);
    drain();
    expect_terminal_shows_screen(step.name);
    EXPECT_TRUE(terminal.alternate) << step.name;
    EXPECT_FALSE(terminal.cursor_visible) << step.name;
    EXPECT_EQ(terminal.region_top, console->screen().window_top()) << step.name;
    EXPECT_EQ(terminal.region_bottom, console->screen().window_bottom()) << step.name;
  }
  // The line is left open on purpose, so restore() is called with the cursor in the middle of a
  // row.
  console->print("WERE ALL DONE!", false);
  console->restore();
  drain();
  EXPECT_FALSE(terminal.alternate);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_TRUE(terminal.default_colours());
  EXPECT_EQ(terminal.region_top, 1);
  EXPECT_EQ(terminal.region_bottom, 25);
  // A second restore() must write nothing at all: repeated sequences could disturb a terminal that
  // is back with its operator.
  console->restore();
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(terminal.bells, 0);  // quiet
}

// The title block and a few progress lines, as a run's screen begins.
void start_run_screen(Console& c) {
  draw_title_block(c);
  c.set_colours(8, 0);
  c.print(std::string(13, ' ') + "LISTOMAT 2.0");
  c.set_colours(15, 0);
  c.set_window(7, 17);
  // Six lines in a window of 11 rows, so nothing has scrolled yet when a test adds its own.
  for (int area = 1; area <= 3; ++area) {
    c.print("File Area: " + std::to_string(area) + "  SORTING!");
    c.print("Merging file record: " + std::to_string(area) + " into C:\\BBS\\ALLFILES.TXT.");
  }
}

// The run draws on the alternate screen; when it ends the operator's screen
// is back as it was, with the run's ending printed where its cursor stood,
// and a clear the run ended on is in the terminal's own colours.
TEST_F(TerminalDisplayTest, TheOperatorsScreenComesBackWithTheRunsEnding) {
  struct Case {
    const char* name;
    std::function<void(Console&)> end;
    std::vector<std::string> kept;  // on the operator's screen, from its cursor on
    // Says whether the alternate screen was left cleared; the failure report ends with its text
    // still showing, so that check is skipped for it.
    bool ends_on_clear;
  };
  const Case cases[] = {
      {"normal end",
       [](Console& c) {
         c.print("File Area: 3  Merging DONE!");
         // The blank line cuts the ending off from the progress before it, so only the line after
         // it is kept.
         c.print("");
         c.print("WERE ALL DONE!");
         c.set_colours(7, 0);
         c.pause(0);
         c.restore_window();
         c.clear_screen();
       },
       {"WERE ALL DONE!"},
       true},
      {"stop",
       [](Console& c) {
         c.print("Sorting large file list. (1 of 2) ", false);
         // The report starts the part that is kept, so the half-finished progress line above stays
         // out of it.
         c.begin_report();
         c.print("File not found: open C:\\BBS\\HEADER.TXT for reading");
         c.tone(75, 25);
         c.print("Missing information file!");
         // A blank line inside the report is kept, unlike one at its beginning or end.
         c.print("");
         c.print("Please read LISTOMAT.DOC!");
         c.pause(0);
         // Restoring the window and clearing the screen come after the text to be kept, so it has
         // to survive both.
         c.restore_window();
         c.clear_screen();
       },
       {"File not found: open C:\\BBS\\HEADER.TXT for reading", "Missing information file!", "",
        "Please read LISTOMAT.DOC!"},
       true},
      {"failure report and its key",
       [](Console& c) {
         c.begin_report();
         c.print("");
         c.print("Disk full: write C:\\BBS\\ALLFILES.TXT");
         c.print("");
         // The prompt has done its work once the key is waited for, so it and the blank line
         // before it are not carried over to the operator's screen.
         c.print("Press any key to return to system");
         c.wait_key();
       },
       {"Disk full: write C:\\BBS\\ALLFILES.TXT"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(Charset::Utf8);
    terminal = FakeTerminal();
    terminal.run("\x1b[3;1H");  // the shell's cursor, below its prompt
    // Runs after the cursor was placed, so anything the new display has written so far finds the
    // cursor in row 3.
    drain();
    start_run_screen(*console);
    c.end(*console);
    console->restore();
    drain();

    EXPECT_FALSE(terminal.alternate);
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.region_top, 1);
    EXPECT_EQ(terminal.region_bottom, 25);
    const int first = 3;
    // The four lines of the stop, for example, take rows 3 to 6 and leave the cursor in row 7.
    const int after = first + static_cast<int>(c.kept.size());
    for (int row = 1; row <= FakeTerminal::kRows; ++row) {
      const std::size_t line = static_cast<std::size_t>(row - first);
      // Cells of the fake terminal that were never written read as '?'. Padding with it checks
      // that the ending touched nothing beyond its own text. The index `line` is used only from
      // row 3 on, where the subtraction above cannot go below zero.
      const std::string want = row >= first && row < after
                                   ? c.kept[line] + std::string(80 - c.kept[line].size(), '?')
                                   : std::string(80, '?');
      EXPECT_EQ(terminal.row_text(row), want) << "row " << row;
    }
    // 49 is the terminal's default background, so the ending is printed in the operator's colours
    // and not the run's.
    EXPECT_EQ(terminal.at(first, 1).bg, 49);
    EXPECT_EQ(terminal.cursor_row(), after);
    EXPECT_EQ(terminal.cursor_column(), 1);
    if (c.ends_on_clear) {
      int coloured = 0;
      for (int row = 1; row <= FakeTerminal::kRows; ++row)
        for (int column = 1; column <= FakeTerminal::kCols; ++column) {
          // Looks at the alternate screen although the terminal has left it: each cell must be a
          // space in the default colours, 39 and 49, not in the 7 on 0 the run had set.
          const FakeTerminal::Glyph& cell = terminal.at(true, row, column);
          if (cell.text != " " || cell.fg != 39 || cell.bg != 49) ++coloured;
        }
      EXPECT_EQ(coloured, 0) << "cells of the last clear not in the default colours";
    }
  }
}

// With the ASCII set the screen must still match cell for cell, and the whole session, from the
// title bars to the restored ending, must be sent without a byte above 0x7F.
TEST_F(TerminalDisplayTest, DrawsAsciiStandInsOutsideUtf8) {
  start(Charset::Ascii);
  start_run_screen(*console);
  console->print("Box \xDB\x02 \xC4\xCD\xB3\xC9\x81");
  console->print("");
  console->print("\xCD\xCD WERE ALL DONE! \xCD\xCD");
  std::string bytes = drain();
  expect_terminal_shows_screen("screen");
  EXPECT_NE(bytes.find(std::string(80, '#')), std::string::npos) << "the title bars";
  console->restore();
  // The bytes of the restore are added too, so the final loop also covers the ending printed on
  // the operator's screen.
  bytes += drain();
  EXPECT_EQ(terminal.row_text(1).substr(0, 20), "== WERE ALL DONE! ==");
  for (char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << bytes;
}

// A resize may leave the terminal showing anything (rows lost or moved, the
// scrolling region reset): the display's next call, whichever it is, draws
// the whole screen again. (A pipe has no size, so the screen always fits.)
TEST_F(TerminalDisplayTest, AResizeDrawsTheWholeScreenAgain) {
  struct Case {
    const char* name;
    std::function<void(Console&)> next;
  };
  const Case cases[] = {
      {"a print", [](Console& c) { c.print("File Area: 4  SORTING!"); }},
      {"a locate", [](Console& c) { c.locate(12, 1); }},
      {"a pause", [](Console& c) { c.pause(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(Charset::Utf8);
    terminal = FakeTerminal();
    start_run_screen(*console);
    // The first drawing has to reach the fake terminal before it is damaged below, or it would
    // cover the damage by itself.
    drain();
    terminal.run("\x1b[r\x1b[0m\x1b[2J");  // what the resize left
    // raise() returns only after a handler has run in this thread, so the next call on the console
    // already finds the resize noted.
    ASSERT_EQ(raise(SIGWINCH), 0);
    // A locate or a pause has no text to show, so in those cases the rows that reappear can only
    // come from the redraw.
    c.next(*console);
    drain();
    expect_terminal_shows_screen(c.name);
    EXPECT_EQ(terminal.region_top, console->screen().window_top());
    EXPECT_EQ(terminal.region_bottom, console->screen().window_bottom());
    EXPECT_TRUE(terminal.alternate);
  }
}

// A progress line in a full window moves the rows with the terminal's own
// scroll instead of drawing the whole window again.
TEST_F(TerminalDisplayTest, AScrolledLineCostsAboutOneRow) {
  console->clear_screen();
  console->set_window(7, 17);
  // Eleven lines fill rows 7 to 17, so the next line has to scroll. The drain after them clears
  // the pipe, and the bytes counted later belong to that one line.
  for (int line = 0; line < 11; ++line) console->print("File Area: 5  SORTING!");
  drain();
  console->print("File Area: 6  SORTING!");
  const std::string bytes = drain();
  expect_terminal_shows_screen("scrolled line");
  // Sending the window's 11 rows of 80 cells in full would take 880 bytes before any escape
  // sequence, far above this limit. The screen check before it makes sure the saving is not output
  // gone missing.
  EXPECT_LT(bytes.size(), 300u) << bytes.size() << " bytes";
}

// Keys come from a pseudo-terminal; a key already typed ends the wait, is
// taken, and the terminal's modes are as before afterwards.
TEST(TerminalKeys, AWaitTakesOneKeyAndPutsTheModesBack) {
  struct Case {
    const char* name;
    std::function<void(Display&)> wait;
  };
  const Case cases[] = {
      {"pause", [](Display& d) { d.pause(550); }},
      {"wait for a key", [](Display& d) { d.wait_key(); }},
  };
  for (const Case& c : cases) {
    Pty pty;
    if (!pty.made()) GTEST_SKIP() << pty.why_not;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    // A terminal in line mode makes typed bytes readable only once the line ends, so the newline
    // is needed for the poll below to see the key.
    ASSERT_EQ(write(pty.master, "k\n", 2), 2);
    pollfd typed{pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, 10000), 1) << c.name;  // the key has arrived

    auto display = make_terminal_display(true, pty.slave, pty.slave);
    EXPECT_TRUE(display->interactive()) << c.name;
    c.wait(*display);

    // A timeout of 0 only asks what is there now. The newline typed with the key counts as well,
    // so the wait must leave neither behind.
    pollfd left{pty.slave, POLLIN, 0};
    EXPECT_EQ(poll(&left, 1, 0), 0) << c.name << ": the key was not taken";
    termios after{};
    // Read while the display still lives, so it is the wait itself and not the display's
    // destruction that must have put the modes back.
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << c.name;
    display.reset();
  }
}

}  // namespace
}  // namespace listomat

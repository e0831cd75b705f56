// The area description reader and the records it makes: a good description
// gives records laid out as the program reads them, and every bad line is
// refused with its line number. Then the command listomat-areas itself, run
// in process: its options, its complaints and exit statuses, and the area
// file it writes or leaves alone.
#include "area_description.h"
#include "areas_command.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace listomat::tools {
namespace {

TEST(AreaDescription, RecordsCarryAccessWordAndDirectory) {
  const std::string text =
      "# the board's areas\n"
      "\n"
      "  10   C:\\FILES\\UTIL\\  \r\n"
      "-1\tD:\\CD\\\n"
      "32767 C:\\" + std::string(56, 'X') + "\\\n"
      "-32768 C:\\S\\";  // no line end after the last line
  const auto areas = parse_area_description(text);
  ASSERT_EQ(areas.size(), 4u);
  const std::string bytes = area_file_bytes(areas);
  ASSERT_EQ(bytes.size(), 4 * kRecordLength);

  struct Want {
    unsigned char low, high;
    std::string directory;
  } want[] = {{10, 0, "C:\\FILES\\UTIL\\"},
              {0xff, 0xff, "D:\\CD\\"},
              {0xff, 0x7f, "C:\\" + std::string(56, 'X') + "\\"},
              {0x00, 0x80, "C:\\S\\"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string record = bytes.substr(i * kRecordLength, kRecordLength);
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(static_cast<unsigned char>(record[0]), want[i].low);
    EXPECT_EQ(static_cast<unsigned char>(record[1]), want[i].high);
    EXPECT_EQ(static_cast<unsigned char>(record[43]), want[i].directory.size());
    EXPECT_EQ(record.substr(44, want[i].directory.size()), want[i].directory);
    // Every byte the reader does not look at is zero.
    std::string rest = record.substr(2, 41) + record.substr(44 + want[i].directory.size());
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));
  }
}

TEST(AreaDescription, BytesOfTheDirectoryAreKept) {
  const auto areas = parse_area_description("5 C:\\CAF\x82\\\n");
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].directory, "C:\\CAF\x82\\");
}

TEST(AreaDescription, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // a part of the message
  } cases[] = {
      {"no access word", "C:\\FILES\\\n", "line 1: 'C:\\FILES\\' is not an access word"},
      {"letters in the word", "# x\n10x C:\\A\\\n", "line 2: '10x' is not an access word"},
      {"sign alone", "- C:\\A\\\n", "'-' is not an access word"},
      {"no directory", "10\n", "line 1: no directory"},
      {"third field", "10 C:\\A\\ C:\\B\\\n", "more than an access word and a directory"},
      {"no backslash at the end", "10 C:\\FILES\n", "does not end with a backslash"},
      {"directory of 61", "10 C:\\" + std::string(57, 'D') + "\\\n", "61 characters; at most 60"},
      {"word above int16", "1 C:\\A\\\n32768 C:\\B\\\n", "line 2: access word 32768 is outside"},
      {"word below int16", "-32769 C:\\A\\\n", "access word -32769 is outside"},
      {"huge word", "99999999999999999999 C:\\A\\\n", "is outside -32768..32767"},
  };
  for (const Case& c : cases) {
    try {
      parse_area_description(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const DescriptionError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

struct CommandResult {
  int status;
  std::string out, err;
};

CommandResult run_command(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = areas_command(args, out, err);
  return {status, out.str(), err.str()};
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The command line, as listomat has it: help and version on standard output
// with status 0; a bad option or a wrong count of names is one line on
// standard error with status 2, and nothing on standard output.
TEST(AreasCommand, OptionsAndBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_start;  // what standard output starts with; empty: nothing
    const char* err_part;   // a part of the one complaint line; empty: none
  } cases[] = {
      {{"--help"}, 0, "Usage: listomat-areas [--] AREAS.TXT SFFAREA.DAT\n", ""},
      {{"-h"}, 0, "Usage: listomat-areas", ""},
      {{"A.TXT", "--help", "B.DAT"}, 0, "Usage: listomat-areas", ""},
      {{"--version"}, 0, "listomat-areas 2.0\n", ""},
      {{"-V"}, 0, "listomat-areas 2.0\n", ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus' (see --help)"},
      {{"-x", "A.TXT", "B.DAT"}, 2, "", "unknown option '-x'"},
      {{"--help", "--bogus"}, 2, "", "unknown option '--bogus'"},
      {{}, 2, "", "expected AREAS.TXT and SFFAREA.DAT, got 0 names"},
      {{"A.TXT"}, 2, "", "got 1 name (see --help)"},
      {{"A.TXT", "B.DAT", "C.DAT"}, 2, "", "got 3 names"},
      {{"--", "--help"}, 2, "", "got 1 name"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    SCOPED_TRACE("listomat-areas" + shown);
    const CommandResult r = run_command(c.args);
    EXPECT_EQ(r.status, c.status);
    if (*c.out_start) {
      EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (*c.err_part) {
      EXPECT_EQ(r.err.rfind("listomat-areas: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
      EXPECT_EQ(line_count(r.err), 1u) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// A scratch directory for the files of one test, removed at its end.
class AreasCommandFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "listomat-areas-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
};

TEST_F(AreasCommandFiles, WritesTheRecordsOfTheDescription) {
  const std::string text = "# areas\r\n10 C:\\FILES\\UTIL\\\r\n-1 D:\\CD\\\r\n";
  write(path("AREAS.TXT"), text);
  write(path("SFFAREA.DAT"), std::string(3 * kRecordLength, 'x'));  // last night's, longer
  const CommandResult r = run_command({path("AREAS.TXT"), "--", path("SFFAREA.DAT")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "listomat-areas: 2 areas written to " + path("SFFAREA.DAT") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read(path("SFFAREA.DAT")), area_file_bytes(parse_area_description(text)));
}

// A refused line or a file that cannot be read or written: status 1, one line
// naming the file, and the board's area file exactly as it was.
TEST_F(AreasCommandFiles, RefusalsLeaveTheAreaFileAsItWas) {
  const std::string old_area_file = std::string(kRecordLength, 'o');
  struct Case {
    const char* name;
    const char* description;  // nullptr: no AREAS.TXT at all
    const char* target;       // the area file's name inside the scratch directory
    const char* err_part;
  } cases[] = {
      {"bad second line", "10 C:\\A\\\n10 C:\\B\n", "SFFAREA.DAT",
       "AREAS.TXT line 2: directory C:\\B does not end with a backslash"},
      {"no description", nullptr, "SFFAREA.DAT", "cannot read "},
      {"area file in a missing directory", "10 C:\\A\\\n", "NO/SFFAREA.DAT", "cannot create "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("AREAS.TXT"));
    if (c.description) write(path("AREAS.TXT"), c.description);
    write(path("SFFAREA.DAT"), old_area_file);
    const CommandResult r = run_command({path("AREAS.TXT"), path(c.target)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_EQ(read(path("SFFAREA.DAT")), old_area_file);
  }
}

}  // namespace
}  // namespace listomat::tools

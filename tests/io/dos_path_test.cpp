/*
 * Checks how DOS path text becomes one absolute upper-case form with 8.3 names, and which texts
 * are refused. Paths are resolved against the drives and directories that board_cwd sets up, so
 * relative and drive-only paths have known results. A table pairs each input with either its
 * expected text or its expected failure, and separate tests cover the length limit, the text of
 * the current directory and the check for valid 8.3 names.
 */
#include "io/dos_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "io/dos_error.h"

namespace listomat {
namespace {

// The current drive is C:, inside \BBS\UTIL; drive D: has \DATA as its
// current directory and E: has none recorded (its root).
DosCwd board_cwd() {
  DosCwd cwd;
  cwd.drive = 'C';
  // The value starts with a backslash and carries no drive letter; current_directory() puts the
  // letter and colon in front.
  cwd.dirs['C'] = "\\BBS\\UTIL";
  cwd.dirs['D'] = "\\DATA";
  return cwd;
}

// A case with a failure leaves "expected" empty and it is not looked at; a case without one may
// leave the last member out.
struct NormaliseCase {
  const char* name;
  std::string path;
  std::string expected;  // when the path is good
  std::optional<DosFailure> failure = std::nullopt;
};

// Over-long names are cut, not refused: in LISTOMAT1CFG the first eight characters make the name
// and 1CF the extension, the G being dropped. Each ".." takes off one component of the resolved
// path, so "..\..\X" from \BBS\UTIL gives C:\X, while a third ".." has nothing left to take and
// fails with PathNotFound. Bad characters fail with BadFileName instead.
TEST(DosPath, NormalisesPaths) {
  const NormaliseCase cases[] = {
      {"absolute", "C:\\FILES\\SFFILES.BBS", "C:\\FILES\\SFFILES.BBS"},
      {"root", "C:\\", "C:\\"},
      {"drive only is its current directory", "D:", "D:\\DATA"},
      {"no drive takes the current drive", "\\FILES\\SFFAREA.DAT", "C:\\FILES\\SFFAREA.DAT"},
      {"relative from the current directory", "LISTOMAT.CFG", "C:\\BBS\\UTIL\\LISTOMAT.CFG"},
      {"relative on another drive", "D:AREA1\\SFFILES.BBS", "D:\\DATA\\AREA1\\SFFILES.BBS"},
      {"relative on a drive without a directory", "E:X.TXT", "E:\\X.TXT"},
      {"trailing spaces dropped", "C:\\FILES\\SFFILES.BBS   ", "C:\\FILES\\SFFILES.BBS"},
      {"lower case letters", "c:\\files\\sffiles.bbs", "C:\\FILES\\SFFILES.BBS"},
      {"high bytes unchanged", "C:\\\x84\xe1x.\x94", "C:\\\x84\xe1X.\x94"},
      {"dot", "C:\\FILES\\.\\SFFILES.BBS", "C:\\FILES\\SFFILES.BBS"},
      {"dot dot", "C:\\FILES\\UTIL\\..\\SFFILES.BBS", "C:\\FILES\\SFFILES.BBS"},
      {"dot dot from the current directory", "..\\..\\X", "C:\\X"},
      {"dot dot to the root", "C:\\FILES\\..", "C:\\"},
      {"doubled backslash", "C:\\\\LISTOMA1.TMP", "C:\\LISTOMA1.TMP"},
      {"slash is a separator too", "C:/FILES/SFFILES.BBS", "C:\\FILES\\SFFILES.BBS"},
      {"trailing backslash names the directory", "C:\\FILES\\", "C:\\FILES"},
      {"ninth character starts the extension", "C:\\LISTOMAT1CFG", "C:\\LISTOMAT.1CF"},
      {"long extension cut", "C:\\SFFILES.BBSX", "C:\\SFFILES.BBS"},
      {"long name before a dot cut", "C:\\VERYLONGFI.TXT", "C:\\VERYLONG.TXT"},
      {"directory forced too", "C:\\LONGDIRNAME\\A", "C:\\LONGDIRN.AME\\A"},
      {"dot at the end dropped", "C:\\README.", "C:\\README"},
      {"dot dot at the root", "C:\\..\\X", "", DosFailure::PathNotFound},
      {"dot dot past the root", "..\\..\\..\\X", "", DosFailure::PathNotFound},
      {"control character", "C:\\A\tB", "", DosFailure::BadFileName},
      {"double quote", "C:\\\"A\"", "", DosFailure::BadFileName},
      {"plus", "C:\\A+B", "", DosFailure::BadFileName},
      {"comma", "C:\\A,B", "", DosFailure::BadFileName},
      {"colon past the drive", "C:\\A:B", "", DosFailure::BadFileName},
      {"semicolon", "C:\\A;B", "", DosFailure::BadFileName},
      {"angle bracket", "C:\\A<B", "", DosFailure::BadFileName},
      {"equals", "C:\\A=B", "", DosFailure::BadFileName},
      {"square bracket", "C:\\A]B", "", DosFailure::BadFileName},
      {"bar", "C:\\A|B", "", DosFailure::BadFileName},
      {"bad character in a dropped part", "C:\\SFFILES.BB+S", "", DosFailure::BadFileName},
      {"space inside a name", "C:\\MY FILE", "", DosFailure::BadFileName},
      {"star", "C:\\*.BBS", "", DosFailure::BadFileName},
      {"question mark", "C:\\SFFILES.BB?", "", DosFailure::BadFileName},
      {"second dot", "C:\\A.B.C", "", DosFailure::BadFileName},
      {"three dots", "C:\\...", "", DosFailure::BadFileName},
      {"empty name", "C:\\.TXT", "", DosFailure::BadFileName},
      {"empty path", "", "", DosFailure::BadFileName},
      {"only spaces", "   ", "", DosFailure::BadFileName},
      {"drive not a letter", "1:\\X", "", DosFailure::BadFileName},
  };
  for (const auto& c : cases) {
    if (c.failure) {
      try {
        normalise_dos_path(c.path, board_cwd());
        // Needed because a call that returns normally would otherwise skip the catch and let the
        // case pass.
        ADD_FAILURE() << c.name << ": no failure";
      } catch (const DosError& e) {
        EXPECT_EQ(e.failure(), *c.failure) << c.name << ": " << e.what();
      }
    } else {
      EXPECT_EQ(normalise_dos_path(c.path, board_cwd()), c.expected) << c.name;
    }
  }
}

// Since the limit is on the result, the last check may start from a longer text: the first ".."
// removes X, the second one nine-character component, and 128 - 9 leaves 119.
TEST(DosPath, RefusesResultsLongerThan128Characters) {
  // "C:" + 14 times "\ABCDEFGH" (9) = 128 characters; one more component is too long.
  std::string path = "C:";
  for (int i = 0; i < 14; ++i) path += "\\ABCDEFGH";
  EXPECT_EQ(normalise_dos_path(path, board_cwd()).size(), 128u);
  try {
    normalise_dos_path(path + "\\X", board_cwd());
    ADD_FAILURE() << "129 characters accepted";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::BadFileName);
  }
  // The limit holds for the result: a long path that ".." shortens is fine.
  EXPECT_EQ(normalise_dos_path(path + "\\X\\..\\..", board_cwd()).size(), 119u);
}

TEST(DosPath, CurrentDirectoryText) {
  DosCwd cwd = board_cwd();
  EXPECT_EQ(cwd.current_directory(), "C:\\BBS\\UTIL");
  // E: has no entry in dirs, which counts as its root, and a root keeps its backslash.
  cwd.drive = 'E';
  EXPECT_EQ(cwd.current_directory(), "E:\\");
}

// Stricter than normalising, which would cut LISTOMAT1 or A.BBSX to fit and drop the dot of "A.";
// here each of them is simply not valid. Case does not matter and high bytes are allowed. The
// hidden names used while writing, such as .~X.lmtmp, are never valid, so they cannot be mistaken
// for a board's file.
TEST(DosPath, TellsValid83Names) {
  struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"SFFILES.BBS", true}, {"sffiles.bbs", true}, {"A", true},        {"LISTOMA1", true},
      {"X.Y", true},         {"\x84X.\x94", true},  {"", false},        {"LISTOMAT1", false},
      {"A.BBSX", false},     {".TXT", false},       {"A.", false},      {"A.B.C", false},
      {".", false},          {"..", false},         {"MY FILE", false}, {"A+B", false},
      {"A\x01", false},      {"*.BBS", false},      {".~X.lmtmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_8_3(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace listomat

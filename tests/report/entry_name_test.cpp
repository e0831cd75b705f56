/*
 * Runs a table of listing lines through entry_file_name and compares each result with a DOS 8.3
 * name or with no name. The first word is cut and put in upper case as well as checked:
 * "verylongfile.zip" gives VERYLONG.ZIP, while a leading blank, a divider, a wildcard or a second
 * dot gives no name.
 */
#include "report/entry_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace listomat {
namespace {

TEST(EntryName, AnEntrysFileIsItsFirstWordIn83Form) {
  const struct {
    const char* line;
    // Empty when the line names no file, which keeps titles, comments and continuation lines from
    // counting as entries.
    std::optional<std::string> name;
  } cases[] = {
      {"PKZ204G.EXE   202574  07-01-93  PKZIP", "PKZ204G.EXE"},
      {"pkz204g.exe 1 lower case", "PKZ204G.EXE"},
      {"README", "README"},
      {"A.ZIP\tafter a tab", "A.ZIP"},
      {"A.ZIP\x02" "a marker ends the word", "A.ZIP"},
      {"verylongfile.zip 10 cut as DOS opens it", "VERYLONG.ZIP"},
      {"LONGNAMEXYZ 10 a ninth character starts the extension", "LONGNAME.XYZ"},
      {"NAME.HTML 10 the extension cut to three", "NAME.HTM"},
      {"CAF\x82.ZIP 1 a code page letter", "CAF\x82.ZIP"},
      {"---.ZIP dashes and letters", "---.ZIP"},
      {"", std::nullopt},
      {" Section title", std::nullopt},
      {"\tindented", std::nullopt},
      {"\x02" "a continuation line", std::nullopt},
      {"------------------------------", std::nullopt},
      {"; a comment", std::nullopt},
      {"=== Utilities ===", std::nullopt},
      {"*.* wildcards", std::nullopt},
      {"FILE.TAR.GZ two dots", std::nullopt},
      {"A+B.ZIP a bad character", std::nullopt},
      {".ZIP no name before the dot", std::nullopt},
      {"\x1a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entry_file_name(c.line), c.name) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace listomat

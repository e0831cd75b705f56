/*
 * Checks how twelve items, known only by their position, are read from configuration text into a
 * Configuration, and which failure a bad file raises. Sample text is made by joining a list of
 * items with config_file, then changing one part of it and handing it to parse_configuration.
 * Because position alone ties an item to its member, several tests also look at the items after
 * the changed one: a field that ends too early or too late would shift them. Number fields are
 * also tested alone through number_field_value. The last two tests go through read_configuration
 * and channel 1, where the file's name becomes part of the failure and the channel must be closed
 * again.
 */
#include "run/configuration.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/stop.h"
#include "io/channels.h"
#include "io/dos_error.h"
#include "support/memory_file_system.h"

namespace listomat {
namespace {

using namespace std::string_literals;

using Items = std::array<std::string, 12>;

// The order is the file format: index i holds item i + 1, so index 2 is item 3. All twelve values
// differ, so an item read into the wrong place cannot go unnoticed. Changing item 5 ("100") also
// means changing FieldsInTheFile, which searches for that text.
const Items kItems = {"Reserved One",
                      "Reserved Two",
                      "7",
                      "C:\\BBS\\",
                      "100",
                      "20",
                      "25",
                      "D:\\CDROM\\",
                      "3",
                      "C:\\BBS\\HEADER.TXT",
                      "C:\\BBS\\FILES.LST",
                      "NO"};

// The first `count` items, each followed by `separator`.
template <std::size_t N>
std::string config_file(const std::array<std::string, N>& items,
                        const std::string& separator = "\r\n", std::size_t count = N) {
  std::string data;
  // The separator also follows the last item, so a full file ends in a line end or a comma. A
  // count below N leaves the later items out, as with 11 for a file lacking item 12; a count above
  // N would read beyond the array.
  for (std::size_t i = 0; i < count; ++i) data += items[i] + separator;
  return data;
}

// Every item of a record on one line each, so a mismatch shows which item moved.
std::string show(const Configuration& c) {
  // Brackets around the text items make leading and trailing blanks visible in a failure. The
  // numbers print with the stream's default six significant digits, so two values that differ only
  // beyond that look equal here; tests about exact values compare the members themselves.
  std::ostringstream out;
  out << "1=[" << c.reserved_text_1 << "]\n2=[" << c.reserved_text_2 << "]\n3=" << c.reserved_number
      << "\n4=[" << c.data_directory << "]\n5=" << c.skip_level << "\n6=" << c.first_cdrom_area
      << "\n7=" << c.last_cdrom_area << "\n8=[" << c.cdrom_directory
      << "]\n9=" << c.header_line_count << "\n10=[" << c.master_header_file << "]\n11=["
      << c.master_list_path << "]\n12=[" << c.backup_policy << "]\n";
  return out.str();
}

// Filled in by hand and not by parsing kItems, so that the parser is never measured against its
// own result.
const std::string kExpected = [] {
  Configuration c;
  c.reserved_text_1 = "Reserved One";
  c.reserved_text_2 = "Reserved Two";
  c.reserved_number = 7;
  c.data_directory = "C:\\BBS\\";
  c.skip_level = 100;
  c.first_cdrom_area = 20;
  c.last_cdrom_area = 25;
  c.cdrom_directory = "D:\\CDROM\\";
  c.header_line_count = 3;
  c.master_header_file = "C:\\BBS\\HEADER.TXT";
  c.master_list_path = "C:\\BBS\\FILES.LST";
  c.backup_policy = "NO";
  return show(c);
}();

TEST(ConfigurationLayout, EveryLayoutGivesTheSameRecord) {
  std::string mixed =
      "Reserved One,Reserved Two,7\r\nC:\\BBS\\\r\n100,20,25\r\n"
      "D:\\CDROM\\,3\r\nC:\\BBS\\HEADER.TXT,C:\\BBS\\FILES.LST,NO";
  // Text items quoted; a number item knows no quotes.
  std::string quoted;
  for (const std::string& item : kItems) {
    // True when the item has nothing but digits, as with "7" or "100"; these stay bare while the
    // seven text items get quotes. An empty item would also count as a number, but kItems has
    // none.
    const bool number = item.find_first_not_of("0123456789") == std::string::npos;
    quoted += (number ? item : "\"" + item + "\"") + "\r\n";
  }
  struct Case {
    const char* name;
    std::string data;
  };
  // The case with EXTRA joins only 11 items and writes the twelfth itself, so that more text can
  // follow on the same line. In "\x1aJUNK" the escape ends at J because J is not a hex digit; text
  // starting with A to F would be taken into the escape and needs a split literal.
  const Case cases[] = {
      {"one item per line, CR LF", config_file(kItems)},
      {"one item per line, LF alone", config_file(kItems, "\n")},
      {"one item per line, CR alone", config_file(kItems, "\r")},
      {"all on one line, commas", config_file(kItems, ",")},
      {"spaces before each CR LF", config_file(kItems, "   \r\n")},
      {"spaces before each LF", config_file(kItems, "   \n")},
      {"spaces around each comma", config_file(kItems, "  ,  ")},
      {"several items on some lines, last without line end", mixed},
      {"text items quoted", quoted},
      {"rest of the line after item 12 not read",
       config_file(kItems, "\r\n", 11) + "NO,EXTRA\r\nMORE\r\n"},
      {"data after Ctrl-Z not read", config_file(kItems) + "\x1aJUNK\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_configuration(c.data)), kExpected) << c.name;
}

TEST(ConfigurationLayout, LfFileReadsAsItsCrLfTwin) {
  // Items that lean on the line end: an empty line, a quoted item holding a
  // comma, a number followed by spaces, text with trailing blanks.
  const std::string crlf =
      "\r\n\"Sysop, Board\"\r\n  42  \r\nC:\\BBS\\ \t \r\n&H10\r\n\r\n2.5D1\r\nNONE\r\n"
      "2.5\r\nHDR\r\nLIST\r\nno\r\n";
  std::string lf;
  // Dropping the CRs from the same text guarantees that the two files differ in nothing but their
  // line ends.
  for (char ch : crlf)
    if (ch != '\r') lf += ch;
  const Configuration twin = parse_configuration(lf);
  // Equal records alone would also pass if both were wrong in the same way, so the values below
  // are pinned as well.
  EXPECT_EQ(show(twin), show(parse_configuration(crlf)));
  EXPECT_EQ(twin.reserved_text_1, "");
  EXPECT_EQ(twin.reserved_text_2, "Sysop, Board");
  EXPECT_EQ(twin.reserved_number, 42);
  // Only the last space goes. The tab before it stays, and so does the space in front of the tab,
  // since trimming at the end stops at the first character that is not a space.
  EXPECT_EQ(twin.data_directory, "C:\\BBS\\ \t");
  EXPECT_EQ(twin.skip_level, 16.0f);
  // Item 6 is the empty line: it still uses up its place and reads as 0, which leaves 2.5D1, or
  // 25, for item 7.
  EXPECT_EQ(twin.first_cdrom_area, 0.0f);
  EXPECT_EQ(twin.last_cdrom_area, 25.0f);
  EXPECT_EQ(twin.backup_policy, "no");
}

// Items 1 and 2 written as `head`; items 3 to 12 follow, one per line.
TEST(ConfigurationText, TextItemRules) {
  // Starts at item 3, a number. If a head yields one item too many or too few, something other
  // than 7 lands in reserved_number.
  const std::string tail = config_file(
      std::array<std::string, 10>{"7", "C:\\BBS\\", "100", "20", "25", "D:\\CDROM\\", "3",
                                  "C:\\BBS\\HEADER.TXT", "C:\\BBS\\FILES.LST", "NO"});
  struct Case {
    const char* name;
    std::string head;
    std::string item1;
    std::string item2;
  };
  // The heads containing \0 need the s suffix: a plain literal would be converted as a C string
  // and end at the first NUL, cutting off the rest of the head.
  const Case cases[] = {
      {"quoted items keep commas", "\"A, B, C\",\"D,E\"\r\n", "A, B, C", "D,E"},
      {"quoted item keeps line ends and inner spaces", "\"  two\r\nlines  \"\r\nX\r\n",
       "  two\r\nlines  ", "X"},
      {"spaces after the closing quote, then comma", "\"Q\"   ,R\r\n", "Q", "R"},
      {"text after the closing quote is the next item", "\"Q\"R\r\n", "Q", "R"},
      {"leading spaces and tabs trimmed, trailing spaces only", " \t  Sysop \t  \r\nX\r\n",
       "Sysop \t", "X"},
      {"inner spaces kept", "A  B,C\r\n", "A  B", "C"},
      {"NUL dropped in an unquoted item", "Sy\0sop\0\r\nX\r\n"s, "Sysop", "X"},
      {"NUL dropped in a quoted item", "\"A\0B\"\r\nX\r\n"s, "AB", "X"},
      {"empty line counts as one item", "\r\nSecond\r\n", "", "Second"},
      {"empty LF line counts as one item", "\nSecond\n", "", "Second"},
      {"two commas: empty item between", ",Second\r\n", "", "Second"},
      {"only spaces: empty item", "    \r\nSecond\r\n", "", "Second"},
      {"quote not at the start is kept", "say \"hi\",X\r\n", "say \"hi\"", "X"},
  };
  for (const Case& c : cases) {
    const Configuration config = parse_configuration(c.head + tail);
    EXPECT_EQ(config.reserved_text_1, c.item1) << c.name;
    EXPECT_EQ(config.reserved_text_2, c.item2) << c.name;
    EXPECT_EQ(config.reserved_number, 7) << c.name;  // no item moved
    EXPECT_EQ(config.backup_policy, "NO") << c.name;
  }
}

TEST(ConfigurationText, LastItemEndings) {
  // Eleven complete items, so whatever a case appends is read as item 12 and meets the end of the
  // data directly.
  const std::string head = config_file(kItems, "\r\n", 11);
  struct Case {
    const char* name;
    std::string last;
    std::string want;
  };
  const Case cases[] = {
      {"no line end", "NO", "NO"},
      {"lower case kept as written", "no", "no"},
      {"comma and more", "NO,YES", "NO"},
      {"quoted with comma", "\"NO, really\"", "NO, really"},
      {"quote never closed runs to the end", "\"NO,more\r\nlines", "NO,more\r\nlines"},
      {"quote never closed stops at Ctrl-Z", "\"NO\r\n\x1a,junk", "NO\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_configuration(head + c.last).backup_policy, c.want) << c.name;
}

TEST(ConfigurationNumber, FieldValue) {
  struct Case {
    const char* name;
    const char* field;
    double want;
  };
  // The comparison has no tolerance and is made in double, so 2d-2 must give the double nearest
  // 0.02; a result rounded to single would fail. Reading stops at the first character that does
  // not fit: &O178 takes 17 in octal, 8 + 7 = 15, and leaves the 8. An exponent letter without
  // digits is ignored, so 12E+ is 12.
  const Case cases[] = {
      {"plain", "42", 42},
      {"digits then letters", "12abc", 12},
      {"word", "none", 0},
      {"empty", "", 0},
      {"leading spaces and tabs", " \t 42", 42},
      {"sign and fraction", "-3.25", -3.25},
      {"plus sign", "+7", 7},
      {"point first", ".5", 0.5},
      {"second point ends it", "1.5.7", 1.5},
      {"exponent E", "1.5E3", 1500},
      {"exponent D", "1.5D3", 1500},
      {"lower-case exponent with sign", "2d-2", 0.02},
      {"exponent letter without digits", "12E", 12},
      {"exponent sign without digits", "12E+", 12},
      {"leading zeros", "000000000000000000000000000000000000000000000001", 1},
      {"small fraction with large exponent", "0.001E41", 1e38},
      {"far below the smallest number", "1E-999", 0},
      {"near the largest single", "3.4028234E38", 3.4028234e38},
      {"hex", "&H1F", 31},
      {"hex, lower case", "&h1f", 31},
      {"hex ends at a non-digit", "&HFFZ", 255},
      {"octal", "&O17", 15},
      {"octal, lower case", "&o17", 15},
      {"octal ends at 8", "&O178", 15},
      {"hex without digits", "&H", 0},
      {"ampersand alone", "&", 0},
      {"ampersand with digits", "&17", 0},
      {"sign alone", "-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(number_field_value(c.field), c.want) << c.name;
}

TEST(ConfigurationNumber, FieldValueOverflow) {
  // The limit is that of a single, about 3.4028235E38, although results are compared as doubles:
  // 3.5E38 would fit a double and must still fail. The exponent of eighteen nines does not fit 32
  // bits, so it must not wrap round to a small one while being read.
  const char* const cases[] = {
      "1E39",
      "-1E39",
      "3.5E38",
      "1D999999999999999999",
      "100000000000000000000000000000000000000000",  // 42 digits
      "&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",         // 33 hex digits, 2^132
  };
  for (const char* field : cases) {
    try {
      number_field_value(field);
      // Reached only when the call returns. An exception other than DosError is not caught here;
      // GoogleTest reports it and the remaining fields are not tried.
      ADD_FAILURE() << field << ": no failure";
    } catch (const DosError& e) {
      EXPECT_EQ(e.failure(), DosFailure::Overflow) << field;
    }
  }
}

// Item 5 written as `field`; the items around it show whether the field
// ended where it should.
TEST(ConfigurationNumber, FieldsInTheFile) {
  struct Case {
    const char* name;
    std::string line;  // item 5 and its line end
    float want;
  };
  const Case cases[] = {
      {"none reads 0", "none\r\n", 0},
      {"empty line reads 0", "\r\n", 0},
      {"empty field between commas reads 0", ",", 0},
      {"spaces around", "   42   \r\n", 42},
      {"space then comma", "42 ,", 42},
      {"digits then letters", "12abc\r\n", 12},
      {"tab before the digits", "\t5\r\n", 5},
      {"hex", "&H1F\n", 31},
      {"exponent D", "2.5D1\r\n", 25},
  };
  for (const Case& c : cases) {
    std::string data = config_file(kItems);
    const std::string item5 = "100\r\n";
    // The line end is replaced together with the item, so a case chooses its own: "," leaves item
    // 5 empty and puts 20 right after the comma. If "100\r\n" were no longer in the sample, find
    // would give npos and replace would throw std::out_of_range.
    data.replace(data.find(item5), item5.size(), c.line);
    const Configuration config = parse_configuration(data);
    EXPECT_EQ(config.skip_level, c.want) << c.name;
    // Item 4 before the field and item 6 after it must be untouched; the last item shows that
    // nothing further on moved.
    EXPECT_EQ(config.data_directory, "C:\\BBS\\") << c.name;
    EXPECT_EQ(config.first_cdrom_area, 20.0f) << c.name;
    EXPECT_EQ(config.backup_policy, "NO") << c.name;
  }
}

TEST(ConfigurationNumber, ReservedNumberRoundsHalvesToEven) {
  struct Case {
    const char* name;
    const char* field;
    std::int32_t want;
  };
  // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.51 is past the half
  // and gives 3. The largest value shows that this item cannot pass through a single, which would
  // turn 2147483647 into 2147483648.
  const Case cases[] = {
      {"2.5", "2.5", 2},
      {"3.5", "3.5", 4},
      {"-2.5", "-2.5", -2},
      {"2.4999", "2.4999", 2},
      {"2.51", "2.51", 3},
      {"-0.5", "-0.5", 0},
      {"exponent", "1E3", 1000},
      {"largest", "2147483647", 2147483647},
      {"smallest", "-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    Items items = kItems;
    items[2] = c.field;
    EXPECT_EQ(parse_configuration(config_file(items)).reserved_number, c.want) << c.name;
  }
}

TEST(ConfigurationFailure, PastEndAndOverflow) {
  const std::string eleven = config_file(kItems, "\r\n", 11);
  // The index counts from 0 and the failure text from 1, so with(2, ...) is expected to fail at
  // item 3. The value is copied into the list during the call, which is why the cases may pass
  // c_str() of a temporary string.
  auto with = [&](std::size_t index, const char* value) {
    Items changed = kItems;
    changed[index] = value;
    return config_file(changed);
  };
  struct Case {
    const char* name;
    std::string data;
    DosFailure failure;
    const char* where;
  };
  // A separator after item 11 does not create an empty item 12. An unclosed quote in item 1
  // swallows the rest of the file, so the failure is reported for item 2. 2147483647.5 lies on a
  // half and rounds to the even 2147483648, one above the int32 range. The 32767 nines must fail
  // as too long and not as an overflow, so the length limit comes before the value; spaces ahead
  // of a number count towards it too.
  const Case cases[] = {
      {"empty file", "", DosFailure::InputPastEnd, "configuration item 1"},
      {"only Ctrl-Z", "\x1a", DosFailure::InputPastEnd, "configuration item 1"},
      {"11 items, CR LF after the last", eleven, DosFailure::InputPastEnd, "configuration item 12"},
      {"11 items, comma after the last", config_file(kItems, ",", 11), DosFailure::InputPastEnd,
       "configuration item 12"},
      {"item 12 after Ctrl-Z", eleven + "\x1aNO", DosFailure::InputPastEnd,
       "configuration item 12"},
      {"quote never closed in item 1", "\"A,B\r\nC\r\n", DosFailure::InputPastEnd,
       "configuration item 2"},
      {"item 3 above int32", with(2, "2147483648"), DosFailure::Overflow, "configuration item 3"},
      {"item 3 rounds above int32", with(2, "2147483647.5"), DosFailure::Overflow,
       "configuration item 3"},
      {"item 3 below int32", with(2, "-2147483649"), DosFailure::Overflow, "configuration item 3"},
      {"item 5 beyond single", with(4, "1E39"), DosFailure::Overflow, "configuration item 5"},
      {"item 9 hex beyond single", with(8, "&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
       DosFailure::Overflow, "configuration item 9"},
      // A field has the bound of a line, so no file can make the run hold more.
      {"text item longer than a line", with(3, std::string(32767, 'D').c_str()),
       DosFailure::FieldTooLong, "configuration item 4"},
      {"quoted item longer than a line",
       with(9, ("\"" + std::string(40000, 'H') + "\"").c_str()), DosFailure::FieldTooLong,
       "configuration item 10"},
      {"spaces before a number without end", with(4, (std::string(40000, ' ') + "5").c_str()),
       DosFailure::FieldTooLong, "configuration item 5"},
      {"number field longer than a line", with(8, std::string(32767, '9').c_str()),
       DosFailure::FieldTooLong, "configuration item 9"},
  };
  for (const Case& c : cases) {
    try {
      parse_configuration(c.data);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const DosError& e) {
      // The kind and the item number are both checked, since the right failure at the wrong item
      // would mean that the fields had shifted.
      EXPECT_EQ(e.failure(), c.failure) << c.name;
      EXPECT_EQ(e.where(), c.where) << c.name;
    }
  }
}

TEST(ConfigurationFailure, FieldsUpToALinesLengthAreRead) {
  Items items = kItems;
  // The longest field accepted: one character more, 32767, is FieldTooLong in the test above.
  // Change the two together.
  const std::string longest(32766, 'D');
  items[3] = longest.c_str();
  EXPECT_EQ(parse_configuration(config_file(items)).data_directory, longest);
}

TEST(ConfigurationHeaderLines, LargestWholeNumberNotAbove) {
  struct Case {
    const char* name;
    float count;
    long want;
  };
  // The count is rounded down and never goes below 0: 2.5 gives 2, and -2.5 gives 0 where rounding
  // down alone would give -3. 1e30 is beyond a long, and converting it directly would be
  // undefined, so LONG_MAX is expected.
  const Case cases[] = {
      {"3", 3, 3}, {"2.5", 2.5f, 2}, {"1", 1, 1},        {"0.5", 0.5f, 0},
      {"0", 0, 0}, {"-1", -1, 0},    {"-2.5", -2.5f, 0}, {"huge", 1e30f, LONG_MAX},
  };
  for (const Case& c : cases) {
    Configuration config;
    config.header_line_count = c.count;
    EXPECT_EQ(config.header_lines(), c.want) << c.name;
  }
}

// Reading through channel 1 over an in-memory board directory.
class ConfigurationFile : public ::testing::Test {
 protected:
  ConfigurationFile() { fs.add_directory("C:\\BBS"); }
  // Must stay declared before channels, which is constructed from it; members are initialised in
  // the order of declaration.
  MemoryFileSystem fs{"C"};
  Channels channels{fs, DosCwd{}};
};

TEST_F(ConfigurationFile, ReadsTheItemsAndClosesTheChannel) {
  fs.put("C:\\BBS\\X.CFG", config_file(kItems) + "\x1aJUNK");
  EXPECT_EQ(show(read_configuration(channels, "C:\\BBS\\X.CFG")), kExpected);
  // Channel 1 must be free again after a successful read, although reading ended at item 12 with
  // data still left in the file.
  EXPECT_FALSE(channels.is_open(1));
}

// A file that is not there is the missing-configuration stop, naming it; a
// file that cannot be read as a configuration is a failure naming it.
TEST_F(ConfigurationFile, FailuresSayWhichFile) {
  fs.put("C:\\BBS\\SHORT.CFG", config_file(kItems, "\r\n", 11));
  // A directory under a file's name: the path exists, so this must come out as an access error and
  // not as a missing configuration.
  fs.add_directory("C:\\BBS\\DIR.CFG");
  struct Case {
    const char* name;
    const char* path;
    std::optional<DosFailure> failure;  // none: the stop
    const char* said;                   // in the stop's detail, or the failure's place
  };
  const Case cases[] = {
      {"missing file", "C:\\BBS\\X.CFG", std::nullopt,
       "The configuration file C:\\BBS\\X.CFG is missing."},
      {"missing directory", "C:\\NONE\\X.CFG", std::nullopt,
       "The configuration file C:\\NONE\\X.CFG is missing."},
      {"11 items", "C:\\BBS\\SHORT.CFG", DosFailure::InputPastEnd,
       "configuration item 12 of C:\\BBS\\SHORT.CFG"},
      {"a directory", "C:\\BBS\\DIR.CFG", DosFailure::AccessError, "C:\\BBS\\DIR.CFG"},
  };
  for (const Case& c : cases) {
    try {
      read_configuration(channels, c.path);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const Stop& stop) {
      // A stop is right only for the cases that name no failure; for the others the filled
      // optional makes this check fail.
      EXPECT_FALSE(c.failure) << c.name << ": a stop";
      EXPECT_EQ(stop.kind(), StopKind::MissingConfiguration) << c.name;
      EXPECT_EQ(stop.detail(), c.said) << c.name;
    } catch (const DosError& e) {
      // An empty optional equals no DosFailure, so a DosError for a missing file fails here too.
      EXPECT_EQ(e.failure(), c.failure) << c.name << ": " << e.describe();
      EXPECT_NE(e.where().find(c.said), std::string::npos) << c.name << ": " << e.where();
    }
    // Checked after either kind of exception. The cases share one Channels object, so a channel
    // left open by one of them would still be open for the next.
    EXPECT_FALSE(channels.is_open(1)) << c.name;
  }
}

}  // namespace
}  // namespace listomat

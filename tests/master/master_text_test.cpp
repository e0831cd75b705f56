// The master list's text of a listing is the same whether the listing is
// read from a file or from a copy held in memory (as a new listing's bytes
// are handed to the master list), whatever bytes it holds.
#include <gtest/gtest.h>

#include <string>

#include "board/listing_format.h"
#include "io/channels.h"
#include "master/master_list.h"
#include "support/memory_file_system.h"

namespace listomat::test {
namespace {

struct Made {
  std::string text;
  std::string failure;  // what reading the listing failed with, if it did
  bool operator==(const Made&) const = default;
};

Made lay_out(Channels& ch, bool held, const std::string& bytes, long header_lines) {
  Made made;
  try {
    if (held) {
      ch.open_copy(9, "C:\\A\\SFFILES.BBS", bytes);
    } else {
      ch.open(9, "C:\\A\\SFFILES.BBS", ChannelMode::Read);
    }
    made.text = MasterList::lay_out_listing(ch, 9, header_lines);
  } catch (const DosError& e) {
    made.failure = e.describe();
  }
  ch.discard(9);
  return made;
}

TEST(MasterText, ACopyHeldInMemoryGivesWhatReadingTheFileGives) {
  const std::string M(1, kMarker);
  const std::string entry = "A.ZIP 12 an entry" + M + "its continuation, laid out below it";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain lines", "Header\r\n" + entry + "\r\n" + M + "more\r\nB.ZIP 1 bee\r\n"},
      {"nothing", ""},
      {"an empty line", "Header\r\n\r\nB.ZIP 1 bee\r\n"},
      {"no CR LF after the last line", "Header\r\nB.ZIP 1 bee"},
      // Each followed by an entry with a continuation: it is laid out unless
      // it is read as part of a header line.
      {"an LF inside a line", "Header\r\nB.ZIP 1\nbee " + entry + "\r\n"},
      {"a CR after an LF", "Header\r\nB.ZIP 1\n\rbee " + entry + "\r\n"},
      {"a line ending in LF", "Header\r\nB.ZIP 1 bee\n\r\n" + entry + "\r\n"},
      {"a CR alone", "Header\r\nB.ZIP 1 bee\r" + entry + "\r\n"},
      {"a CR before the CR LF", "Header\r\nB.ZIP 1 bee\r\r\n" + entry + "\r\n"},
      {"LF CR endings", "Header\n\rB.ZIP 1 bee\n\r" + entry + "\n\r"},
      {"a NUL", std::string("Header\r\nB.ZIP 1 \0bee", 20) + entry + "\r\n"},
      {"a Ctrl-Z ending the data", "Header\r\nB.ZIP 1 bee\r\n\x1a" "C.ZIP 2 see\r\n"},
      {"a line too long", "Header\r\n" + std::string(kMaxLineLength + 1, 'y') + "\r\n"},
      {"a line just long enough", "Header\r\n" + std::string(kMaxLineLength, 'y') + "\r\n"},
  };
  MemoryFileSystem fs;
  fs.add_directory("C:\\A");
  Channels ch(fs, DosCwd{});
  for (const auto& c : cases) {
    const std::string& bytes = c.bytes;
    fs.put("C:\\A\\SFFILES.BBS", bytes);
    for (long header_lines : {0L, 1L, 2L}) {
      const Made read = lay_out(ch, false, bytes, header_lines);
      EXPECT_EQ(lay_out(ch, true, bytes, header_lines), read)
          << c.name << ", " << header_lines << " header lines";
    }
  }
}

}  // namespace
}  // namespace listomat::test

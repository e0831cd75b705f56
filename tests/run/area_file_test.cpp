#include "run/area_file.h"

#include <gtest/gtest.h>

#include <string>

#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/channels.h"
#include "support/memory_file_system.h"

namespace listomat {
namespace {

TEST(AreaFile, CountsWholeRecordsThroughChannel2) {
  struct Case {
    const char* name;
    const char* data_directory;
    bool exists;
    std::size_t bytes;
    long want;
  };
  const Case cases[] = {
      {"1,000 bytes hold 3 areas", "C:\\BBS\\", true, 1000, 3},
      {"exactly two records", "C:\\BBS\\", true, 512, 2},
      {"an empty file: no areas", "C:\\BBS\\", true, 0, 0},
      {"empty data directory: current directory", "", true, 256, 1},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs("C");
    fs.add_directory("C:\\BBS");
    const std::string path =
        std::string(c.data_directory).empty() ? "C:\\SFFAREA.DAT" : "C:\\BBS\\SFFAREA.DAT";
    // Record k starts with the access word k, so a record read shows its number.
    std::string bytes(c.bytes, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += kAreaRecordLength) {
      bytes[at] = static_cast<char>(at / kAreaRecordLength + 1);
    }
    if (c.exists) fs.put(path, bytes);
    Channels channels(fs, DosCwd{});

    EXPECT_EQ(open_area_file(channels, c.data_directory), c.want) << c.name;
    EXPECT_TRUE(channels.is_open(channel::kAreaFile)) << c.name;
    EXPECT_TRUE(fs.has(path)) << c.name;
    EXPECT_EQ(fs.get(path), bytes) << c.name;  // never written
    AreaRecords records(channels);
    for (long area = 1; area <= c.want; ++area) {
      const std::string_view record = records.record(area);
      EXPECT_EQ(record.size(), kAreaRecordLength) << c.name;
      EXPECT_EQ(access_word(record), area) << c.name;
    }
    channels.close_all();
  }
}

// A walk reads every record as the file holds it, whole to its last byte,
// and all zero bytes past the file's end.
TEST(AreaFile, AWalkThroughTheRecordsReadsEachAsItLies) {
  MemoryFileSystem fs("C");
  fs.add_directory("C:\\BBS");
  constexpr long kAreas = 40;
  std::string bytes(kAreas * kAreaRecordLength, '\0');
  for (long area = 1; area <= kAreas; ++area) {
    const std::size_t at = static_cast<std::size_t>(area - 1) * kAreaRecordLength;
    bytes[at] = static_cast<char>(area);
    bytes[at + kAreaRecordLength - 1] = static_cast<char>(100 + area);  // its last byte
  }
  fs.put("C:\\BBS\\SFFAREA.DAT", bytes);
  Channels channels(fs, DosCwd{});
  ASSERT_EQ(open_area_file(channels, "C:\\BBS\\"), kAreas);
  AreaRecords records(channels);
  for (long area = 1; area <= kAreas + 3; ++area) {
    const std::string_view record = records.record(area);
    const std::string expected =
        area <= kAreas ? bytes.substr(static_cast<std::size_t>(area - 1) * kAreaRecordLength,
                                      kAreaRecordLength)
                       : std::string(kAreaRecordLength, '\0');
    EXPECT_EQ(record, expected) << "area " << area;
    EXPECT_EQ(access_word(record), area <= kAreas ? area : 0) << "area " << area;
  }
  channels.close_all();
}

// A missing area file is never made: an empty one would make the run end as
// if it had done its work, night after night.
TEST(AreaFile, AMissingOneIsAStopThatNamesIt) {
  const struct {
    const char* data_directory;
    const char* named;
  } cases[] = {
      {"C:\\BBS", "C:\\BBSSFFAR.DAT"},  // a data directory without its backslash
      {"C:\\NODIR\\", "C:\\NODIR\\SFFAREA.DAT"},
  };
  for (const auto& [data_directory, named] : cases) {
    MemoryFileSystem fs("C");
    fs.add_directory("C:\\BBS");
    Channels channels(fs, DosCwd{});
    try {
      open_area_file(channels, data_directory);
      ADD_FAILURE() << data_directory << ": no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind(), StopKind::NoAreaFile) << data_directory;
      EXPECT_NE(stop.detail().find(named), std::string::npos)
          << stop.detail();
    }
    EXPECT_TRUE(fs.files().empty()) << data_directory;
  }
}

}  // namespace
}  // namespace listomat

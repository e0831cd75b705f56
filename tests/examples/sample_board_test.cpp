// The quick start: examples/run-sample.sh runs the built program on a scratch
// copy of the sample board. The run must end normally and show everything the
// board is there to show: CD-ROM areas copied (the first before any re-sorted
// area), the sysop area skipped, listings re-sorted with their continuation
// lines, the long entry broken, the big listing spilled and merged.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kMarker = '\x02';
const std::string kSource = LISTOMAT_SOURCE_DIR;
const std::string kRepoBoard = kSource + "/examples/board";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines without their CR LF.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The entries of a listing after its two header lines: each line joined with
// the continuation lines after it; empty lines are no entries.
std::vector<std::string> entries_of(const std::vector<std::string>& lines) {
  std::vector<std::string> entries;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == kMarker && !entries.empty()) {
      entries.back() += lines[i];
    } else if (!lines[i].empty()) {
      entries.push_back(lines[i]);
    }
  }
  return entries;
}

class SampleBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string scratch = std::string(LISTOMAT_BUILD_DIR) + "/sample-scratch";
    const std::string command = "LISTOMAT_SCRATCH='" + scratch + "' '" + kSource +
                                "/examples/run-sample.sh' '" LISTOMAT_BUILD_DIR "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) output_.append(buf, got);
    const int status = ::pclose(pipe);
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string tag = "Sample board: ";
    const std::size_t at = output_.find(tag);
    if (at != std::string::npos) {
      const std::size_t end = output_.find(" (drive C:)", at);
      board_ = output_.substr(at + tag.size(), end - at - tag.size());
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!board_.empty()) fs::remove_all(board_, ec);
  }

  static std::string output_;
  static std::string board_;
  static int exit_status_;
};

std::string SampleBoard::output_;
std::string SampleBoard::board_;
int SampleBoard::exit_status_ = -1;

TEST_F(SampleBoard, RunEndsNormallyAndNamesTheMasterList) {
  ASSERT_EQ(exit_status_, 0) << output_;
  ASSERT_FALSE(board_.empty()) << output_;
  EXPECT_NE(output_.find("WERE ALL DONE!"), std::string::npos) << output_;
  EXPECT_NE(output_.find("Master list: " + board_ + "/BBS/ALLFILES.TXT\n"), std::string::npos)
      << output_;
  // The repository's board is only read.
  EXPECT_FALSE(fs::exists(kRepoBoard + "/BBS/SFFAREA.DAT"));
  EXPECT_FALSE(fs::exists(kRepoBoard + "/FILES/UTIL/FILE_LST.OLD"));
}

TEST_F(SampleBoard, EveryAreaTakesItsRoad) {
  ASSERT_FALSE(board_.empty()) << output_;
  struct Case {
    const char* name;
    const char* line;
    bool shown;
  } cases[] = {
      {"CD-ROM area 1 copied", "Merging/Sorting CDROM Area: 1  DONE!", true},
      {"CD-ROM area 3 copied", "Merging/Sorting CDROM Area: 3  DONE!", true},
      {"sysop area not re-sorted", "File Area 2 ", false},
      {"sysop area not copied", "CDROM Area: 2 ", false},
      {"sysop area not appended", "record: 2 ", false},
      {"area 4 re-sorted", "File Area: 4  SORTING DONE!", true},
      {"area 5 re-sorted", "File Area: 5  SORTING DONE!", true},
      {"area 6 spilled in two chunks", "Starting breakdown file 2 of 2.", true},
      {"area 6 merged", "Merging and sorting large file list 1 and 2.", true},
      {"area 6 appended", "File Area: 6  Merging DONE!", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_.find(c.line) != std::string::npos, c.shown) << c.name << "\n" << output_;
  }
  // The skipped area is left exactly as it was.
  EXPECT_EQ(slurp(board_ + "/FILES/SYSOP/SFFILES.BBS"),
            slurp(kRepoBoard + "/FILES/SYSOP/SFFILES.BBS"));
  EXPECT_FALSE(fs::exists(board_ + "/FILES/SYSOP/FILE_LST.OLD"));
  // No working file of the merge is left.
  for (const char* name : {"/BBS/LISTOMA1.TMP", "/BBS/listoma1.tmp", "/BBS/LISTOMA2.TMP",
                           "/BBS/listoma2.tmp", "/FILES/BIG/LISTOMA3.TMP"}) {
    EXPECT_FALSE(fs::exists(board_ + name)) << name;
  }
}

TEST_F(SampleBoard, ListingsAreSortedWithTheirContinuationLines) {
  ASSERT_FALSE(board_.empty()) << output_;
  for (const char* area : {"UTIL", "GAMES", "BIG"}) {
    const std::string relative = std::string("/FILES/") + area + "/SFFILES.BBS";
    const auto before = lines_of(slurp(kRepoBoard + relative));
    const auto after = lines_of(slurp(board_ + relative));
    ASSERT_GE(after.size(), 2u) << area;
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2),
              std::vector<std::string>(before.begin(), before.begin() + 2))
        << area << ": header lines";
    // The same entries, now in byte order.
    auto want = entries_of(before);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries_of(after), want) << area;
    // Every entry under 160 characters is now one line; longer ones are
    // broken at a marker, so only their later lines begin with one.
    for (std::size_t i = 2; i < after.size(); ++i) {
      if (!after[i].empty() && after[i][0] == kMarker) {
        EXPECT_GE(after[i - 1].size(), 160u) << area << ": line " << i + 1;
      }
    }
  }
  // The long games entry became two lines: up to the marker past column 160,
  // and the rest.
  const auto games = lines_of(slurp(board_ + "/FILES/GAMES/SFFILES.BBS"));
  const auto star = std::find_if(games.begin(), games.end(),
                                 [](const std::string& l) { return l.rfind("STARWAR4.ZIP", 0) == 0; });
  ASSERT_NE(star, games.end());
  ASSERT_NE(star + 1, games.end());
  EXPECT_EQ((star + 1)->front(), kMarker);
  EXPECT_GE(star->size(), 160u);
}

TEST_F(SampleBoard, MasterListHoldsTheAreasInOrder) {
  ASSERT_FALSE(board_.empty()) << output_;
  const auto master = lines_of(slurp(board_ + "/BBS/ALLFILES.TXT"));
  // The CD-ROM listings come first, as they are, without their empty lines.
  std::vector<std::string> want;
  for (const char* cd : {"/CDLISTS/SFFILES.1", "/CDLISTS/SFFILES.3"}) {
    for (const auto& line : lines_of(slurp(kRepoBoard + cd))) {
      if (!line.empty()) want.push_back(line);
    }
  }
  const auto first = std::find(master.begin(), master.end(), want.front());
  ASSERT_GE(static_cast<std::size_t>(master.end() - first), want.size());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(want.size())), want);

  // Then each re-sorted area under its header lines, pieces on lines of their own.
  std::size_t at = static_cast<std::size_t>(first - master.begin()) + want.size();
  for (const char* header : {"Area 4:", "Area 5:", "Area 6:"}) {
    while (at < master.size() && master[at].rfind(header, 0) != 0) ++at;
    EXPECT_LT(at, master.size()) << header << " missing or out of order";
  }
  for (const auto& line : master) {
    EXPECT_EQ(line.find(kMarker), std::string::npos) << line;
    EXPECT_NE(line.rfind("Area 2:", 0), 0u) << "the skipped area is listed";
  }
  EXPECT_NE(std::find(master.begin(), master.end(),
                      std::string(33, ' ') + "Finds lost clusters"),
            master.end());
}

// The setup's try before the first night: listomat --check on a fresh copy
// of the sample board finds nothing wrong and leaves every file as it was.
TEST(SampleBoardCheck, PassesAndChangesNothing) {
  const fs::path board = fs::path(LISTOMAT_BUILD_DIR) / "sample-check";
  std::error_code ec;
  fs::remove_all(board, ec);
  fs::copy(kRepoBoard, board, fs::copy_options::recursive);
  const std::string build = LISTOMAT_BUILD_DIR;
  ASSERT_EQ(std::system(("'" + build + "/tools/listomat-areas' '" + board.string() +
                         "/BBS/AREAS.TXT' '" + board.string() + "/BBS/SFFAREA.DAT' >/dev/null")
                            .c_str()),
            0);
  const auto files = [&board] {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(board)) {
      all.push_back(entry.path().string() + " " +
                    std::to_string(fs::last_write_time(entry).time_since_epoch().count()) +
                    (entry.is_regular_file() ? " " + slurp(entry.path().string()) : ""));
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto before = files();
  const std::string command = "cd '" + board.string() + "/BBS' && '" + build +
                              "/listomat' --check -d 'C=" + board.string() + "' LISTOMAT.CFG 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, got);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("Check: 6 areas (3 to re-sort, 2 to copy, 1 to skip), no problems, no "
                        "warnings: the night would run clean.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(files(), before) << "the check changed the board";
  fs::remove_all(board, ec);
}

}  // namespace

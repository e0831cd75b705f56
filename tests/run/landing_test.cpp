// Areas named in their turns land later: the directory flushes that make
// their namings durable are in flight together while the next turns go on,
// and an area is said to be done, and its slot of the record goes, only once
// its own flush has returned. A power cut while several are in flight loses
// nothing, and every area the night said was done has its new listing on
// disk.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/progress_slot.h"
#include "run/driver.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/passing_file_system.h"
#include "support/recording_display.h"

namespace listomat::test {
namespace {

const std::string M(1, kMarker);

std::string listing_of(int area, int entries, int width) {
  std::vector<std::string> lines{"== Area " + std::to_string(area) + " =="};
  for (int i = entries; i > 0; --i) {
    std::string line = "F" + std::to_string(1000 + i * 7 % 997) + ".ZIP ";
    line.resize(static_cast<std::size_t>(width), '.');
    lines.push_back(line);
    if (i % 9 == 0) lines.push_back(M + "more of it");
  }
  return crlf(lines);
}

// The directory of each area: area 5 is a CD-ROM area, whose copy waits for
// every area before it; area 10 lies in area 8's directory, and is neither
// prepared nor sorted while area 8 has not landed.
constexpr int kShared = 10;
std::string directory_of_area(int area) {
  return "C:\\A" + std::to_string(area == kShared ? 8 : area);
}
constexpr int kAreas = 12;

void make_board(MemoryBoard& b) {
  b.config.header_lines = "1";
  b.config.first_cdrom = b.config.last_cdrom = "5";
  b.config.cdrom_directory = "D:\\LISTS\\";
  b.fs.add_directory("D:\\LISTS");
  b.fs.put("D:\\LISTS\\SFFILES.5", crlf({"CD", "CD.ZIP 1 on the disc"}));
  for (int area = 1; area <= kAreas; ++area) {
    if (area == 5) {
      b.add_area(0, "D:\\CD\\");
    } else if (area == kShared) {
      b.add_area(0, directory_of_area(area) + "\\");
    } else {
      b.add_area(0, directory_of_area(area) + "\\",
                 listing_of(area, area % 4 == 0 ? 660 : 50, area % 4 == 0 ? 98 : 60));
    }
  }
  b.prepare();
}

// The memory file system with its directory flushes held until `group` of
// them are in flight (or a while has passed), so that they overlap as they
// may on a disk; more than the night lets wait keeps the night waiting for
// one that is held. It notes each turn's swap of names made while a flush was
// in flight, and each slot of the record emptied while what it names still
// had changes of names off the disk. With `cut_at`, the power goes as that
// flush begins, with the others in flight.
class HeldDirectoryFlushes : public PassingFileSystem {
 public:
  HeldDirectoryFlushes(MemoryFileSystem& memory, int group, int cut_at = 0)
      : PassingFileSystem(memory), memory_(memory), group_(group), cut_at_(cut_at) {}

  void sync_directory(const std::string& directory) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++in_flight_;
      const int mine = ++started_;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return in_flight_ >= group_; });
      if (mine == cut_at_) memory_.cut_power();
    }
    try {
      inner().sync_directory(directory);
    } catch (...) {
      done_flushing();
      throw;
    }
    done_flushing();
  }
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (in_flight_ > 0) ++overlapped_;
    }
    return inner().exchange(a, b, vet);
  }
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;

  // Whether a directory holds changes of names not yet on disk.
  bool unflushed(const std::string& directory) const {
    for (const std::string& d : memory_.unflushed_directories()) {
      if (d == directory) return true;
    }
    return false;
  }
  int overlapped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return overlapped_;
  }
  std::vector<std::string> problems() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
  }
  void problem(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back(what);
  }

 private:
  class Record;
  void done_flushing() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --in_flight_;
  }

  MemoryFileSystem& memory_;
  const int group_;
  const int cut_at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int in_flight_ = 0;
  int started_ = 0;
  int overlapped_ = 0;
  std::vector<std::string> problems_;
};

// The record, its slots looked at as they are emptied: each is written in
// place where the file was last sought.
class HeldDirectoryFlushes::Record : public PassingFile {
 public:
  Record(HeldDirectoryFlushes& fs, std::unique_ptr<File> inner)
      : PassingFile(std::move(inner)), fs_(fs) {}
  void seek(std::uint64_t pos) override {
    at_ = pos;
    inner().seek(pos);
  }
  void write(const char* buf, std::size_t n) override {
    if (n == kRecordSlotSize) look(std::string_view(buf, n));
    inner().write(buf, n);
    at_ += n;
  }

 private:
  void look(std::string_view slot) {
    std::string was(slot.size(), '\0');
    was.resize(inner().read_at(at_, was.data(), was.size()));
    const auto named = parse_progress_slot(was);
    if (!named || parse_progress_slot(slot)) return;
    std::string directory = named->directory;
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    if (fs_.unflushed(directory)) {
      fs_.problem("the slot of area " + std::to_string(named->area) + " went before " +
                  directory + " was flushed");
    }
  }

  HeldDirectoryFlushes& fs_;
  std::uint64_t at_ = 0;
};

std::unique_ptr<File> HeldDirectoryFlushes::open(const std::string& path, OpenMode mode) {
  std::unique_ptr<File> file = inner().open(path, mode);
  if (mode != OpenMode::Record) return file;
  return std::make_unique<Record>(*this, std::move(file));
}

// A log that looks, as each area is said to be done, at whether its
// directory's changes of names are all on disk.
class DoneWatch : public RecordingDisplay {
 public:
  explicit DoneWatch(HeldDirectoryFlushes& fs) : fs_(fs) {}
  void on_print(const Screen& screen, std::string_view text, bool line_end, bool logged,
                LinePriority priority) override {
    int area = 0;
    char done[8] = {};
    if (std::sscanf(std::string(text).c_str(), "File Area: %d SORTING %7s", &area, done) == 2 &&
        std::string(done) == "DONE!" && fs_.unflushed(directory_of_area(area))) {
      fs_.problem("area " + std::to_string(area) + " was said to be done before " +
                  directory_of_area(area) + " was flushed");
    }
    RecordingDisplay::on_print(screen, text, line_end, logged, priority);
  }

 private:
  HeldDirectoryFlushes& fs_;
};

struct Night {
  int status = 0;
  std::string log;
};

Night night_on(FileSystem& fs, Display* display, const RunOptions& options) {
  auto recording = std::make_unique<RecordingDisplay>();
  RecordingDisplay* log = display ? static_cast<RecordingDisplay*>(display) : recording.get();
  Console console(display ? std::unique_ptr<Display>(display) : std::move(recording));
  DosCwd cwd;
  cwd.drive = 'C';
  cwd.dirs['C'] = "\\BBS";
  Night n;
  n.status = run_listomat(fs, cwd, console, "listomat.cfg", nullptr, options);
  n.log = log->log;
  return n;
}

constexpr int kLanding = 4;
constexpr int kHeldUntil = kLanding + 2;

RunOptions landing_on_threads() {
  RunOptions options;
  options.areas_ahead = 4;
  options.preparing_threads = 4;
  options.areas_landing = kLanding;
  return options;
}

TEST(Landing, AnAreaIsDoneOnlyOnceItsNamingIsOnDisk) {
  MemoryBoard step_by_step;
  make_board(step_by_step);
  const Night expected = night_on(step_by_step.fs, nullptr, sequential());
  ASSERT_EQ(expected.status, 0) << expected.log;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MemoryBoard board;
    make_board(board);
    HeldDirectoryFlushes held(board.fs, kHeldUntil);
    const Night night = night_on(held, new DoneWatch(held), landing_on_threads());
    EXPECT_EQ(night.status, 0) << night.log;
    for (const std::string& problem : held.problems()) ADD_FAILURE() << problem;
    // The turns went on while earlier areas' flushes were in flight.
    EXPECT_GT(held.overlapped(), 0);
    EXPECT_EQ(night.log, expected.log);
    EXPECT_TRUE(files_of(board.fs) == files_of(step_by_step.fs));
  }
}

// After a power cut in `cut`'s night, with what survives as each way of
// the host: every area the night said was done has its new listing on disk,
// and the next night keeps every entry, as the clean night leaves the board.
void next_nights_after(const MemoryFileSystem& cut, const std::string& log,
                       const std::map<std::string, std::string>& clean) {
  using Survival = MemoryFileSystem::Survival;
  Survival names;
  names.others = -1;
  const std::pair<const char*, Survival> survivals[] = {
      {"nothing unflushed survives", Survival{}},
      {"every name survives, unflushed bytes are lost", names},
      {"everything survives", Survival::everything()},
  };
  for (const auto& [way, survival] : survivals) {
    SCOPED_TRACE(way);
    const std::unique_ptr<MemoryFileSystem> after = cut.clone();
    after->restore_power(survival);
    for (int area = 1; area <= kAreas; ++area) {
      const std::string listing = directory_of_area(area) + "\\SFFILES.BBS";
      if (area != 5 && area != kShared &&
          log.find("File Area: " + std::to_string(area) + "  SORTING DONE!") != std::string::npos) {
        EXPECT_TRUE(after->get(listing) == clean.at(listing)) << "area " << area << "\n" << log;
      }
    }
    const Night next = night_on(*after, nullptr, sequential());
    EXPECT_EQ(next.status, 0) << next.log;
    for (const auto& [path, bytes] : clean) {
      if (path.find("SFFILES.BBS") == std::string::npos && path != "C:\\BBS\\ALLFILES.TXT") {
        continue;
      }
      EXPECT_TRUE(after->has(path) && after->get(path) == bytes) << path << "\n" << next.log;
    }
  }
}

TEST(Landing, APowerCutWhileNamingsAreNotYetDurableLosesNothing) {
  MemoryBoard start;
  make_board(start);
  MemoryBoard clean_board;
  make_board(clean_board);
  ASSERT_EQ(night_on(clean_board.fs, nullptr, sequential()).status, 0);
  const std::map<std::string, std::string> clean = files_of(clean_board.fs);
  // On threads, as a directory flush begins with others in flight.
  for (int cut_at = 1; cut_at < kAreas; ++cut_at) {
    SCOPED_TRACE("cut as flush " + std::to_string(cut_at) + " begins");
    const std::unique_ptr<MemoryFileSystem> cut = start.fs.clone();
    HeldDirectoryFlushes held(*cut, kHeldUntil, cut_at);
    next_nights_after(*cut, night_on(held, nullptr, landing_on_threads()).log, clean);
  }
  // Step by step, as an area's text goes into the master list: it is named,
  // and its flush not yet made.
  for (int cut_at = 1;; ++cut_at) {
    SCOPED_TRACE("cut as master-list write " + std::to_string(cut_at) + " begins");
    const std::unique_ptr<MemoryFileSystem> cut = start.fs.clone();
    FaultyFileSystem cutting(*cut);
    int writes = 0;
    cutting.set_hook([&](long, const std::string& what) {
      if (what.rfind("write ", 0) == 0 && what.find("ALLFILES") != std::string::npos &&
          ++writes == cut_at) {
        cut->cut_power();
      }
    });
    const Night night = night_on(cutting, nullptr, sequential());
    if (writes < cut_at) break;
    next_nights_after(*cut, night.log, clean);
  }
}

}  // namespace
}  // namespace listomat::test

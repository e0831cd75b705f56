// The in-progress record's flushes: areas whose slots are written while a
// flush of the record is made share the next one, and each write returns
// only once its slot is on disk.
#include "board/progress_record.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/memory_file_system.h"

namespace listomat {
namespace {

// The memory file system, with the record's writes and flushes counted, and
// its first flush held until `hold_for` more slots have been written.
class HeldFlushes : public FileSystem {
 public:
  explicit HeldFlushes(MemoryFileSystem& inner) : inner_(inner) {}
  // Holds the next flush of the record until `writes` more slots are written.
  void hold_next(int writes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = counts_.flushes;
    hold_for_ = writes;
  }

  struct Counts {
    int writes = 0;
    int flushes = 0;
  };
  Counts counts() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }
  // Returns once `n` flushes have begun.
  void wait_for_flushes(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return counts_.flushes >= n; });
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  using FileSystem::remove;
  using FileSystem::rename;
  void rename(const std::string& from, const std::string& to, Replace replace,
              const RenameVet& vet) override {
    inner_.rename(from, to, replace, vet);
  }
  void remove(const std::string& path, const RemoveVet& vet) override { inner_.remove(path, vet); }
  bool exchange(const std::string& a, const std::string& b, const RenameVet& vet) override {
    return inner_.exchange(a, b, vet);
  }
  void link(const std::string& from, const std::string& to) override { inner_.link(from, to); }
  void sync_directory(const std::string& directory) override { inner_.sync_directory(directory); }
  FileInfo stat(const std::string& path) override { return inner_.stat(path); }
  std::unique_ptr<Lock> lock(const std::string& path) override { return inner_.lock(path); }
  std::vector<DirectoryEntry> list(const std::string& directory) override {
    return inner_.list(directory);
  }

 private:
  class Counted;
  void wrote() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.writes;
    changed_.notify_all();
  }
  void flushing() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.notify_all();
    if (counts_.flushes++ == held_) {
      const int until = counts_.writes + hold_for_;
      changed_.wait(lock, [&] { return counts_.writes >= until; });
    }
  }

  MemoryFileSystem& inner_;
  int held_ = -1;
  int hold_for_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  Counts counts_;
};

class HeldFlushes::Counted : public File {
 public:
  Counted(HeldFlushes& fs, std::unique_ptr<File> inner) : fs_(fs), inner_(std::move(inner)) {}
  std::size_t read(char* buf, std::size_t n) override { return inner_->read(buf, n); }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return inner_->read_at(pos, buf, n);
  }
  void write(const char* buf, std::size_t n) override {
    inner_->write(buf, n);
    fs_.wrote();
  }
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    inner_->write_at(pos, buf, n);
    fs_.wrote();
  }
  std::uint64_t size() override { return inner_->size(); }
  void seek(std::uint64_t pos) override { inner_->seek(pos); }
  void truncate(std::uint64_t length) override { inner_->truncate(length); }
  void sync() override { inner_->sync(); }
  void sync_data() override {
    fs_.flushing();
    inner_->sync_data();
  }
  FileId id() override { return inner_->id(); }
  void take_attributes(const FileInfo& like) override { inner_->take_attributes(like); }
  void close() override { inner_->close(); }

 private:
  HeldFlushes& fs_;
  std::unique_ptr<File> inner_;
};

std::unique_ptr<File> HeldFlushes::open(const std::string& path, OpenMode mode) {
  std::unique_ptr<File> file = inner_.open(path, mode);
  if (mode != OpenMode::Record) return file;
  return std::make_unique<Counted>(*this, std::move(file));
}

ProgressSlot slot_of(long area) {
  ProgressSlot s;
  s.area = area;
  s.directory = "C:\\A" + std::to_string(area) + "\\";
  s.listing = content_of("listing " + std::to_string(area));
  s.sorted = content_of("sorted " + std::to_string(area));
  s.writing = {".~SFFILES.BBS.lmtmp"};
  return s;
}

TEST(ProgressRecord, SlotsWrittenDuringAFlushShareTheNextOne) {
  constexpr int kWaiting = 6;
  MemoryFileSystem memory("C");
  memory.add_directory("C:\\BBS");
  HeldFlushes fs(memory);
  DosCwd cwd;
  cwd.drive = 'C';
  cwd.dirs['C'] = "\\BBS";
  ProgressRecord record(fs, cwd, "C:\\BBS\\LISTOMAT.RUN", kWaiting + 2);
  // The first write makes the record whole, with a flush of its own.
  record.write(record.take_slot(), slot_of(1));
  const HeldFlushes::Counts made = fs.counts();
  fs.hold_next(kWaiting);

  // One more write, whose flush is held until the others have written.
  std::vector<std::thread> writers;
  const int first = record.take_slot();
  writers.emplace_back([&] { record.write(first, slot_of(2)); });
  fs.wait_for_flushes(made.flushes + 1);
  for (int k = 0; k < kWaiting; ++k) {
    const int slot = record.take_slot();
    writers.emplace_back([&record, slot, k] { record.write(slot, slot_of(3 + k)); });
  }
  for (std::thread& t : writers) t.join();
  const HeldFlushes::Counts after = fs.counts();
  EXPECT_EQ(after.writes - made.writes, kWaiting + 1);
  // The held flush, and one more for every slot written while it was held.
  EXPECT_EQ(after.flushes - made.flushes, 2);
  // Each slot is on disk.
  const auto on_disk = memory.on_disk("C:\\BBS\\LISTOMAT.RUN");
  ASSERT_TRUE(on_disk.has_value());
  for (long area = 1; area <= kWaiting + 2; ++area) {
    bool found = false;
    for (std::size_t at = 0; at < on_disk->size(); at += kRecordSlotSize) {
      const auto slot = parse_progress_slot(on_disk->substr(at, kRecordSlotSize));
      found = found || (slot && slot->area == area);
    }
    EXPECT_TRUE(found) << "area " << area << " is not on disk";
  }
}

}  // namespace
}  // namespace listomat

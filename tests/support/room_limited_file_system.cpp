/*
 * Simulates a full disk by checking each write's growth against the room left before passing it
 * on. open() wraps every file so that its writes meet this check, and the room is recounted from
 * the stored files each time.
 */
#include "support/room_limited_file_system.h"

#include <algorithm>

#include "io/dos_error.h"

namespace listomat {

// A file whose writes are refused where its growth would not fit; it keeps
// its own position to tell what a write adds.
class RoomLimitedFile : public PassingFile {
 public:
  RoomLimitedFile(RoomLimitedFileSystem& fs, std::unique_ptr<File> inner, std::uint64_t position)
      : PassingFile(std::move(inner)), fs_(fs), position_(position) {}

  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t got = inner().read(buf, n);
    position_ += got;
    return got;
  }
  void write(const char* buf, std::size_t n) override {
    // Checked first, so a refusal leaves both file and position unchanged.
    make_room(position_, n);
    inner().write(buf, n);
    position_ += n;
  }
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    make_room(pos, n);
    inner().write_at(pos, buf, n);
  }
  void seek(std::uint64_t pos) override {
    inner().seek(pos);
    position_ = pos;
  }

 private:
  void make_room(std::uint64_t at, std::size_t n) {
    const std::uint64_t end = at + n;
    const std::uint64_t size = inner().size();
    // Only growth counts: with 10 bytes free, 20 bytes at 95 of a 100-byte file add 15 and are
    // refused.
    if (end > size && end - size > fs_.free()) throw DosError(DosFailure::DiskFull);
  }

  RoomLimitedFileSystem& fs_;
  std::uint64_t position_;
};

std::uint64_t RoomLimitedFileSystem::used() const {
  std::uint64_t bytes = 0;
  for (const std::string& path : memory_.files()) bytes += memory_.get(path).size();
  return bytes;
}

std::unique_ptr<File> RoomLimitedFileSystem::open(const std::string& path, OpenMode mode) {
  std::unique_ptr<File> file = inner().open(path, mode);
  // Starting an append at 0 would make its growth look like overwriting.
  const std::uint64_t position = mode == OpenMode::Append ? file->size() : 0;
  return std::make_unique<RoomLimitedFile>(*this, std::move(file), position);
}

}  // namespace listomat

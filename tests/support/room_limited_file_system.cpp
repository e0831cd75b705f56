#include "support/room_limited_file_system.h"

#include <algorithm>

#include "io/dos_error.h"

namespace listomat {

// A file whose writes are refused where its growth would not fit; it keeps
// its own position to tell what a write adds.
class RoomLimitedFile : public File {
 public:
  RoomLimitedFile(RoomLimitedFileSystem& fs, std::unique_ptr<File> inner, std::uint64_t position)
      : fs_(fs), inner_(std::move(inner)), position_(position) {}

  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t got = inner_->read(buf, n);
    position_ += got;
    return got;
  }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return inner_->read_at(pos, buf, n);
  }
  void write(const char* buf, std::size_t n) override {
    make_room(position_, n);
    inner_->write(buf, n);
    position_ += n;
  }
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override {
    make_room(pos, n);
    inner_->write_at(pos, buf, n);
  }
  std::uint64_t size() override { return inner_->size(); }
  void seek(std::uint64_t pos) override {
    inner_->seek(pos);
    position_ = pos;
  }
  void truncate(std::uint64_t length) override { inner_->truncate(length); }
  void sync() override { inner_->sync(); }
  void sync_data() override { inner_->sync_data(); }
  FileId id() override { return inner_->id(); }
  void take_attributes(const FileInfo& like) override { inner_->take_attributes(like); }
  void close() override { inner_->close(); }

 private:
  void make_room(std::uint64_t at, std::size_t n) {
    const std::uint64_t end = at + n;
    const std::uint64_t size = inner_->size();
    if (end > size && end - size > fs_.free()) throw DosError(DosFailure::DiskFull);
  }

  RoomLimitedFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::uint64_t position_;
};

std::uint64_t RoomLimitedFileSystem::used() const {
  std::uint64_t bytes = 0;
  for (const std::string& path : inner_.files()) bytes += inner_.get(path).size();
  return bytes;
}

std::unique_ptr<File> RoomLimitedFileSystem::open(const std::string& path, OpenMode mode) {
  std::unique_ptr<File> file = inner_.open(path, mode);
  const std::uint64_t position = mode == OpenMode::Append ? file->size() : 0;
  return std::make_unique<RoomLimitedFile>(*this, std::move(file), position);
}

}  // namespace listomat

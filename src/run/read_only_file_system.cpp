/*
 * Calls that would change the board end in one function that throws before the wrapped file system
 * is touched, while reads are forwarded to it. Opening a file returns a wrapper that owns the
 * board's file, so the refusal also holds for a file already open.
 */
#include "run/read_only_file_system.h"

#include <stdexcept>

namespace listomat {

namespace {

// The text completes a sentence, as in "a check of the board would rename A to B". Being noreturn,
// it lets a function with a result end in this call.
[[noreturn]] void refuse(const std::string& what, const std::string& path) {
  throw std::logic_error("a check of the board would " + what + " " + path);
}

// An open file that is only read: a write through it is refused as well.
class ReadOnlyFile final : public File {
 public:
  ReadOnlyFile(std::unique_ptr<File> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  std::size_t read(char* buf, std::size_t n) override { return file_->read(buf, n); }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return file_->read_at(pos, buf, n);
  }
  void write(const char*, std::size_t) override { refuse("write", path_); }
  void write_at(std::uint64_t, const char*, std::size_t) override { refuse("write", path_); }
  std::uint64_t size() override { return file_->size(); }
  void seek(std::uint64_t pos) override { file_->seek(pos); }
  void truncate(std::uint64_t) override { refuse("cut", path_); }
  // Refused even when nothing was written, so code shared with a night must not flush a file it
  // only read.
  void sync() override { refuse("flush", path_); }
  void sync_data() override { refuse("flush", path_); }
  FileId id() override { return file_->id(); }
  void take_attributes(const FileInfo&) override { refuse("change the owner of", path_); }
  void close() override { file_->close(); }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
};

}  // namespace

std::unique_ptr<File> ReadOnlyFileSystem::open(const std::string& path, OpenMode mode) {
  // This comes before the board's open, so a refused Create leaves no file behind.
  if (mode == OpenMode::Append || mode == OpenMode::Create) refuse("make or append to", path);
  return std::make_unique<ReadOnlyFile>(board_.open(path, OpenMode::Read), path);
}

// The vet is not called.
void ReadOnlyFileSystem::rename(const std::string& from, const std::string& to, Replace,
                                const RenameVet&) {
  refuse("rename", from + " to " + to);
}

void ReadOnlyFileSystem::remove(const std::string& path, const RemoveVet&) {
  refuse("remove", path);
}

bool ReadOnlyFileSystem::exchange(const std::string& a, const std::string& b, const RenameVet&) {
  refuse("exchange", a + " and " + b);
}

void ReadOnlyFileSystem::link(const std::string& from, const std::string& to) {
  refuse("link", from + " to " + to);
}

void ReadOnlyFileSystem::sync_directory(const std::string& directory) {
  refuse("flush", directory);
}

}  // namespace listomat

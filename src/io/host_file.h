// An open host file: a descriptor owned by the object and the position the
// run reads and writes at. Every transfer names its offset, so read_at never
// disturbs the current position.
#pragma once

#include <memory>
#include <string>

#include "io/descriptor.h"
#include "io/file_system.h"

namespace listomat {

class HostFile : public File {
 public:
  // `host`: the host path, named in the reason of a failure.
  HostFile(Descriptor fd, bool writable, std::string host = {}, std::uint64_t position = 0)
      : fd_(std::move(fd)), writable_(writable), host_(std::move(host)), pos_(position) {}

  std::size_t read(char* buf, std::size_t n) override;
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override;
  void write(const char* buf, std::size_t n) override;
  void write_at(std::uint64_t pos, const char* buf, std::size_t n) override;
  std::uint64_t size() override;
  void seek(std::uint64_t pos) override;
  void truncate(std::uint64_t length) override;
  void sync() override;
  void sync_data() override;
  FileId id() override;
  void take_attributes(const FileInfo& like) override;
  void close() override;

 private:
  int fd() const;
  void check_writable() const;

  // The host's failure for `error`, with its reason.
  [[noreturn]] void fail(int error) const;

  Descriptor fd_;
  bool writable_;
  std::string host_;
  std::uint64_t pos_;
};

}  // namespace listomat

// listomat-floor: the input/output floor of a LISTOMAT run on a board made
// by listomat-make-board. For every area of BBS/SFFAREA.DAT it reads the
// area's SFFILES.BBS and writes the bytes twice, with the same syncs that
// LISTOMAT makes for an area:
//   - to a new listing under a temporary name in the area directory, synced,
//     renamed over SFFILES.BBS, and the directory synced;
//   - appended to the master list BBS/ALLFILES.TXT, synced at its close
//     (LISTOMAT opens and closes the master list once per area too).
// No sorting and no layout: what is left is the cost of moving the bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace listomat::bench {

namespace {

constexpr std::size_t kRecordLength = 256;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int open_or_fail(const std::string& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("open " + path);
  return fd;
}

std::string read_file(const std::string& path) {
  const int fd = open_or_fail(path, O_RDONLY);
  std::string bytes;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("read " + path);
    }
    if (got == 0) break;
    bytes.append(buf.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

void write_all(int fd, const std::string& bytes, const std::string& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t done = ::write(fd, p, left);
    if (done < 0) {
      if (errno == EINTR) continue;
      fail("write " + path);
    }
    p += done;
    left -= static_cast<std::size_t>(done);
  }
}

void sync_and_close(int fd, const std::string& path) {
  if (::fsync(fd) != 0) fail("fsync " + path);
  if (::close(fd) != 0) fail("close " + path);
}

void sync_directory(const std::string& dir) {
  sync_and_close(open_or_fail(dir, O_RDONLY | O_DIRECTORY), dir);
}

// C:\A0001\ on the board is <root>/A0001/ on the host.
std::string host_directory(const std::string& root, const std::string& record) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[43]), 60);
  std::string dos = record.substr(44, length);
  if (dos.size() >= 2 && dos[1] == ':') dos.erase(0, 2);
  std::string host = root;
  for (char c : dos) host += c == '\\' ? '/' : c;
  if (host.back() == '/') host.pop_back();
  return host;
}

}  // namespace

int run_floor(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: listomat-floor DIR   (DIR: a board made by listomat-make-board)\n";
    return 2;
  }
  const std::string root = argv[1];
  try {
    const std::string records = read_file(root + "/BBS/SFFAREA.DAT");
    const std::string master = root + "/BBS/ALLFILES.TXT";
    sync_and_close(open_or_fail(master, O_WRONLY | O_CREAT | O_TRUNC), master);

    std::size_t areas = 0;
    for (std::size_t at = 0; at + kRecordLength <= records.size(); at += kRecordLength) {
      const std::string dir = host_directory(root, records.substr(at, kRecordLength));
      const std::string listing = dir + "/SFFILES.BBS";
      const std::string temporary = dir + "/.~SFFILES.BBS.tmp";
      const std::string bytes = read_file(listing);

      const int out = open_or_fail(temporary, O_WRONLY | O_CREAT | O_TRUNC);
      write_all(out, bytes, temporary);
      sync_and_close(out, temporary);
      if (::rename(temporary.c_str(), listing.c_str()) != 0) fail("rename " + temporary);
      sync_directory(dir);

      const int all = open_or_fail(master, O_WRONLY | O_APPEND);
      write_all(all, bytes, master);
      sync_and_close(all, master);
      ++areas;
    }
    std::cout << "listomat-floor: " << areas << " areas copied\n";
  } catch (const std::exception& e) {
    std::cerr << "listomat-floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace listomat::bench

int main(int argc, char** argv) { return listomat::bench::run_floor(argc, argv); }

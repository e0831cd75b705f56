// listomat-floor: the serial input/output floor of a LISTOMAT night on a
// board made by listomat-make-board. LISTOMAT promises that every listing is
// only ever replaced whole and flushed, and that the master list appears
// whole at the end of the run; the floor keeps that promise and does nothing
// else. For every area of BBS/SFFAREA.DAT, in order, it
//   - reads the area's SFFILES.BBS;
//   - writes the same bytes to a new listing under a temporary name in the
//     area directory, flushes it (fsync), renames it over SFFILES.BBS and
//     flushes the directory;
//   - appends the same bytes to the master list, which is written under a
//     temporary name in BBS/ for the whole run.
// At the end the master list is flushed once, renamed into place as
// BBS/ALLFILES.TXT and BBS/ is flushed. No backup (FILE_LST.OLD), no
// sorting, no layout, no record of the area in progress: what is left is the
// cost of moving the bytes with the flushes the promise needs.
//
// Usage: listomat-floor DIR [--later]
// A first night (no option) expects no master list and makes it; a later
// night (--later) expects the master list of an earlier run and replaces it.
// Either way FILE_LST.OLD files found in the areas are left as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Reads the whole file into `bytes`, reusing its storage.
void read_file(const std::string& path, std::string& bytes) {
  const int fd = open_or_fail(path, O_RDONLY);
  bytes.clear();
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("read " + path);
    }
    if (got == 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      fail("write " + path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void sync_and_close(int fd, const std::string& path) {
  if (::fsync(fd) != 0) fail("fsync " + path);
  if (::close(fd) != 0) fail("close " + path);
}

void sync_directory(const std::string& dir) {
  sync_and_close(open_or_fail(dir, O_RDONLY | O_DIRECTORY), dir);
}

void rename_or_fail(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from + " to " + to);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// C:\A0001\ on the board is <root>/A0001 on the host.
std::string host_directory(const std::string& root, std::string_view record) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[43]), 60);
  std::string_view dos = record.substr(44, length);
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  std::string host = root;
  for (char c : dos) host += c == '\\' ? '/' : c;
  if (host.back() == '/') host.pop_back();
  return host;
}

}  // namespace

int run_floor(int argc, char** argv) {
  const bool later = argc == 3 && std::string_view(argv[2]) == "--later";
  if (argc < 2 || argc > 3 || (argc == 3 && !later)) {
    std::cerr << "Usage: listomat-floor DIR [--later]   (DIR: a board made by "
                 "listomat-make-board; --later: a board with the master list of an earlier run)\n";
    return 2;
  }
  const std::string root = argv[1];
  try {
    std::string records;
    read_file(root + "/BBS/SFFAREA.DAT", records);
    const std::string master_dir = root + "/BBS";
    const std::string master = master_dir + "/ALLFILES.TXT";
    const std::string master_temporary = master_dir + "/.~ALLFILES.TXT.tmp";
    if (exists(master) != later) {
      std::cerr << "listomat-floor: " << master
                << (later ? " is missing: not a later night\n"
                          : " is there: a later night takes --later\n");
      return 2;
    }
    const int all = open_or_fail(master_temporary, O_WRONLY | O_CREAT | O_EXCL);

    std::string bytes;
    std::size_t areas = 0;
    for (std::size_t at = 0; at + kRecordLength <= records.size(); at += kRecordLength) {
      const std::string dir =
          host_directory(root, std::string_view(records).substr(at, kRecordLength));
      const std::string listing = dir + "/SFFILES.BBS";
      const std::string temporary = dir + "/.~SFFILES.BBS.tmp";
      read_file(listing, bytes);

      const int out = open_or_fail(temporary, O_WRONLY | O_CREAT | O_EXCL);
      write_all(out, bytes, temporary);
      sync_and_close(out, temporary);
      rename_or_fail(temporary, listing);
      sync_directory(dir);

      write_all(all, bytes, master_temporary);
      ++areas;
    }

    sync_and_close(all, master_temporary);
    rename_or_fail(master_temporary, master);
    sync_directory(master_dir);
    std::cout << "listomat-floor: " << areas << " areas copied, "
              << (later ? "master list replaced\n" : "master list made\n");
  } catch (const std::exception& e) {
    std::cerr << "listomat-floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace listomat::bench

int main(int argc, char** argv) { return listomat::bench::run_floor(argc, argv); }

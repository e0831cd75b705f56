// listomat-floor: the input/output floor of a LISTOMAT night on a board
// made by listomat-make-board, serial or on several threads. LISTOMAT
// promises that every listing is only ever replaced whole and flushed, and
// that the master list appears whole at the end of the run; the floor keeps
// that promise and does nothing else. For every area of BBS/SFFAREA.DAT, in
// order, it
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
// Usage: listomat-floor DIR [--later] [--threads W | --uring D] | DIR --whole-work
// A first night (no option) expects no master list and makes it; a later
// night (--later) expects the master list of an earlier run and replaces it.
// Either way FILE_LST.OLD files found in the areas are left as they are.
//
// With --threads W (up to 64) the overlapped floor: the same work, the same
// bytes and the same flushes, on W threads that claim the areas in order, so
// that the flushes of several areas are in flight together, as a disk can
// commit them. Each area's bytes go into the master list at their place in
// area order, written there (pwrite) once the area's new listing and its
// directory are flushed, as the serial floor appends them; the place is the
// sum of the sizes of the listings before it, which each thread hands on to
// the next area's once it has read its own listing. W 1 is the serial floor.
//
// With --uring D (up to 64) the io_uring floor: the overlapped floor's work,
// bytes and flushes, but on the program's one thread, the flushes (the new
// listing's, then its directory's) submitted through io_uring
// (IORING_OP_FSYNC), up to D areas' in flight together. The thread starts
// the areas in order while fewer than D are in flight (reads the listing,
// writes the new one, submits its flush) and handles each flush as it
// returns: the new listing's is followed by its close, the rename and the
// directory's flush, the directory's by its close and the area's bytes
// written at their place in the master list. It ends with a count of the
// flushes returned, of each kind. Built without liburing, the floor has no
// such mode and says so.
//
// With --whole-work, the floor of a whole first night instead, for a board
// of one area against sort: every file operation LISTOMAT's first night
// must make, done plainly and nothing else. It reads the configuration and
// the area file and locks the board; per area it writes the record of the
// area in progress (under a temporary name, flushed, renamed, its directory
// flushed), moves the listing aside to FILE_LST.OLD, reads it, sorts its
// entries (a line and its continuation lines) in chunks of the entry
// store's size, each written to its chunk file in BBS/, merges them, writes
// the new listing (temporary name, flushed, renamed without replacing, its
// directory flushed), removes the chunk files and clears the record; it
// lays out the master list (title, header, every continuation piece on a
// line of its own) and writes it the same way; it prints a line for each
// step and removes the record at the end. Names are taken as they are
// spelt (no other host spellings looked for) and nothing is checked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef LISTOMAT_FLOOR_URING
#include <liburing.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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

// Writes all of `bytes` at `offset` of the file, wherever the others are.
void write_all_at(int fd, std::string_view bytes, off_t offset, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      fail("write " + path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
    offset += done;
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

void write_new(const std::string& path, std::string_view bytes, bool flush) {
  const int fd = open_or_fail(path, O_WRONLY | O_CREAT | O_EXCL);
  write_all(fd, bytes, path);
  if (flush) {
    sync_and_close(fd, path);
  } else if (::close(fd) != 0) {
    fail("close " + path);
  }
}

void remove_or_fail(const std::string& path) {
  if (::unlink(path.c_str()) != 0) fail("remove " + path);
}

void say(std::string_view line) { write_all(STDOUT_FILENO, line, "standard output"); }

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

// The lines of `bytes`, each without its CR LF.
std::vector<std::string_view> lines_of(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 2);
  }
  return lines;
}

// The master list's lines of a listing line: cut before every continuation
// marker after its first character, a marker's piece indented to column 34.
void lay_out(std::string& out, std::string_view line) {
  std::size_t start = 0;
  for (std::size_t i = 1; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '\x02') continue;
    std::string_view piece = line.substr(start, i - start);
    if (!piece.empty() && piece.front() == '\x02') {
      out.append(33, ' ');
      piece.remove_prefix(1);
    }
    out.append(piece);
    out += "\r\n";
    start = i;
  }
}

void whole_work(const std::string& root) {
  const std::string base = root + "/BBS";
  std::string configuration, records, header;
  read_file(base + "/LISTOMAT.CFG", configuration);
  const std::vector<std::string_view> items = lines_of(configuration);
  const std::size_t header_lines = items.size() > 8 ? std::stoul(std::string(items[8])) : 0;
  const int board_lock = open_or_fail(base, O_RDONLY | O_DIRECTORY);
  if (::flock(board_lock, LOCK_EX | LOCK_NB) != 0) fail("lock " + base);
  const int area_file = open_or_fail(base + "/SFFAREA.DAT", O_RDONLY);
  if (::flock(area_file, LOCK_EX | LOCK_NB) != 0) fail("lock the area file");
  read_file(base + "/SFFAREA.DAT", records);
  say("LISTOMAT begins\n                   LISTOMAT - file area listing sorter\n");
  say("             LISTOMAT Version 2.0\n");

  const std::string record_path = base + "/LISTOMAT.RUN";
  const std::string chunk_paths[2] = {base + "/LISTOMA1.TMP", base + "/LISTOMA2.TMP"};
  std::string master = std::string(19, ' ') + "LISTOMAT - file area listing sorter\r\n" +
                       std::string(13, ' ') + "LISTOMAT Version 2.0\r\n\r\n";
  read_file(base + "/HEADER.TXT", header);
  master += header;
  std::string bytes;
  for (std::size_t at = 0; at + kRecordLength <= records.size(); at += kRecordLength) {
    const std::string dir =
        host_directory(root, std::string_view(records).substr(at, kRecordLength));
    const std::string listing = dir + "/SFFILES.BBS", backup = dir + "/FILE_LST.OLD";
    write_new(base + "/.~LISTOMAT.RUN.tmp", std::string(2048, ' '), true);
    rename_or_fail(base + "/.~LISTOMAT.RUN.tmp", record_path);
    sync_directory(base);
    const int record = open_or_fail(record_path, O_RDWR);
    rename_or_fail(listing, backup);
    say("Renaming the listing to FILE_LST.OLD\nReading the listing\n");
    read_file(backup, bytes);

    std::string fresh;
    std::vector<std::string> entries;
    const std::vector<std::string_view> lines = lines_of(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i < header_lines) {
        fresh.append(lines[i]) += "\r\n";
      } else if (!lines[i].empty() && lines[i][0] == '\x02' && !entries.empty()) {
        entries.back() += lines[i];
      } else {
        entries.emplace_back(lines[i]);
      }
    }
    // Chunks as large as the entry store holds, each sorted and written.
    std::vector<std::size_t> ends;
    std::size_t held = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      held += (entries[i].size() + 1) / 2 * 2 + 4;
      if (held > 62000 && ends.size() < 1) {
        ends.push_back(i + 1);
        held = 0;
      }
    }
    if (!ends.empty()) ends.push_back(entries.size());
    std::size_t from = 0;
    for (std::size_t c = 0; c < ends.size(); ++c) {
      std::stable_sort(entries.begin() + static_cast<long>(from),
                       entries.begin() + static_cast<long>(ends[c]));
      std::string chunk;
      for (std::size_t i = from; i < ends[c]; ++i) chunk.append(entries[i]) += "\r\n";
      write_new(chunk_paths[c], chunk, false);
      say("Large file listing\nSorting large file list DONE!\nSaving large file list DONE!\n");
      from = ends[c];
    }
    if (ends.empty()) {
      std::stable_sort(entries.begin(), entries.end());
    } else {
      say("Merging and sorting large file list 1 and 2.\n");
      std::inplace_merge(entries.begin(), entries.begin() + static_cast<long>(ends[0]),
                         entries.end());
    }
    for (const std::string& e : entries) {
      if (!e.empty()) fresh.append(e) += "\r\n";  // empty lines vanish
    }
    const std::string temporary = dir + "/.~SFFILES.BBS.tmp";
    write_new(temporary, fresh, true);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, listing.c_str(), RENAME_NOREPLACE) != 0) {
      fail("rename " + temporary);
    }
    sync_directory(dir);
    for (std::size_t c = 0; c < ends.size(); ++c) remove_or_fail(chunk_paths[c]);
    const std::string cleared(256, '\x1a');
    if (::pwrite(record, cleared.data(), cleared.size(), 0) != 256) fail("write the record");
    ::close(record);
    say("File Area: SORTING DONE!\nMerging file record into the master list.\n");

    const std::vector<std::string_view> written = lines_of(fresh);
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (i < header_lines) {
        master.append(written[i]) += "\r\n";
      } else {
        lay_out(master, written[i]);
      }
    }
    say("File Area: Merging DONE!\n");
  }
  write_new(base + "/.~ALLFILES.TXT.tmp", master, true);
  rename_or_fail(base + "/.~ALLFILES.TXT.tmp", base + "/ALLFILES.TXT");
  sync_directory(base);
  remove_or_fail(record_path);
  say("\nWERE ALL DONE!\nLISTOMAT ends\n");
}

// The overlapped floor's areas, shared by its threads. An area is claimed
// from `next_`; its place in the master list is known once every area before
// it has been read. The thread of area i sets where area i + 1's bytes begin
// and raises its flag, which only that area's thread waits on.
class Overlapped {
 public:
  Overlapped(const std::string& root, const std::string& records, int master,
             const std::string& master_path)
      : root_(root), records_(records), master_(master), master_path_(master_path),
        areas_(records.size() / kRecordLength),
        places_(areas_ + 1, 0),
        placed_(std::make_unique<std::atomic<int>[]>(areas_ + 1)) {
    placed_[0].store(1);
  }

  // Runs the areas on `threads` threads; false if any failed (said on
  // standard error).
  bool run(unsigned threads) {
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
    for (std::thread& w : workers) w.join();
    if (!failure_.empty()) std::fprintf(stderr, "listomat-floor: %s\n", failure_.c_str());
    return failure_.empty();
  }

  std::size_t areas() const { return areas_; }

 private:
  void work() {
    std::string bytes;
    for (;;) {
      const std::size_t area = next_.fetch_add(1);
      if (area >= areas_) return;
      // Every area claimed takes its place, or the areas after it would
      // wait for it for ever.
      if (failed_.load()) {
        take_place(area, 0);
        return;
      }
      bool placed = false;
      try {
        const std::string dir = host_directory(
            root_, std::string_view(records_).substr(area * kRecordLength, kRecordLength));
        const std::string listing = dir + "/SFFILES.BBS";
        const std::string temporary = dir + "/.~SFFILES.BBS.tmp";
        read_file(listing, bytes);
        const off_t at = take_place(area, bytes.size());
        placed = true;
        const int out = open_or_fail(temporary, O_WRONLY | O_CREAT | O_EXCL);
        write_all(out, bytes, temporary);
        sync_and_close(out, temporary);
        rename_or_fail(temporary, listing);
        sync_directory(dir);
        write_all_at(master_, bytes, at, master_path_);
      } catch (const std::exception& e) {
        fail_with(e.what());
        if (!placed) take_place(area, 0);
        return;
      }
    }
  }

  // Waits until `area` has its place, the sum of the sizes of the listings
  // before it, and hands on the place after its `size` bytes.
  off_t take_place(std::size_t area, std::size_t size) {
    placed_[area].wait(0, std::memory_order_acquire);
    const off_t at = places_[area];
    places_[area + 1] = at + static_cast<off_t>(size);
    placed_[area + 1].store(1, std::memory_order_release);
    placed_[area + 1].notify_one();
    return at;
  }

  void fail_with(const std::string& what) {
    const std::lock_guard<std::mutex> hold(failure_mutex_);
    if (failure_.empty()) failure_ = what;
    failed_.store(true);
  }

  const std::string& root_;
  const std::string& records_;
  const int master_;
  const std::string& master_path_;
  const std::size_t areas_;
  std::atomic<std::size_t> next_{0};
  std::vector<off_t> places_;  // places_[i] is written before placed_[i] is raised
  std::unique_ptr<std::atomic<int>[]> placed_;
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  std::string failure_;
};

#ifdef LISTOMAT_FLOOR_URING
// The io_uring floor's areas, on one thread. Each area in flight has a slot
// and exactly one flush in flight, whose submission names the slot; so no
// more than D flushes are ever in flight, and the queue's D entries and its
// 2 D completions always have room.
class Uring {
 public:
  Uring(const std::string& root, const std::string& records, int master,
        const std::string& master_path, unsigned depth)
      : root_(root), records_(records), master_(master), master_path_(master_path),
        areas_(records.size() / kRecordLength), slots_(depth) {
    const int error = io_uring_queue_init(depth, &ring_, 0);
    if (error < 0) {
      errno = -error;
      fail("io_uring unavailable here");
    }
    for (unsigned i = depth; i > 0; --i) free_.push_back(i - 1);
  }
  ~Uring() { io_uring_queue_exit(&ring_); }
  Uring(const Uring&) = delete;
  Uring& operator=(const Uring&) = delete;

  // Every area, in order, up to D in flight.
  void run() {
    std::size_t next = 0;
    while (next < areas_ || free_.size() < slots_.size()) {
      while (next < areas_ && !free_.empty()) {
        const std::size_t slot = free_.back();
        free_.pop_back();
        start(next++, slots_[slot], slot);
      }
      const int submitted = io_uring_submit_and_wait(&ring_, 1);
      if (submitted < 0) {
        errno = -submitted;
        fail("io_uring_enter");
      }
      reap();
    }
  }

  std::size_t areas() const { return areas_; }
  std::size_t listing_flushes() const { return listing_flushes_; }
  std::size_t directory_flushes() const { return directory_flushes_; }

 private:
  struct Area {
    std::string dir, listing, temporary, bytes;
    off_t at = 0;          // its place in the master list
    int fd = -1;           // the file whose flush is in flight
    bool directory = false;  // that flush is the directory's
  };

  // Reads the area's listing, writes its new one and submits its flush.
  void start(std::size_t area, Area& a, std::size_t slot) {
    a.dir = host_directory(
        root_, std::string_view(records_).substr(area * kRecordLength, kRecordLength));
    a.listing = a.dir + "/SFFILES.BBS";
    a.temporary = a.dir + "/.~SFFILES.BBS.tmp";
    read_file(a.listing, a.bytes);
    a.at = place_;
    place_ += static_cast<off_t>(a.bytes.size());
    a.fd = open_or_fail(a.temporary, O_WRONLY | O_CREAT | O_EXCL);
    write_all(a.fd, a.bytes, a.temporary);
    a.directory = false;
    submit_flush(a, slot);
  }

  void submit_flush(const Area& a, std::size_t slot) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
    if (sqe == nullptr) throw std::runtime_error("io_uring: no submission entry free");
    io_uring_prep_fsync(sqe, a.fd, 0);
    io_uring_sqe_set_data64(sqe, slot);
  }

  // Handles every flush returned so far.
  void reap() {
    io_uring_cqe* cqe = nullptr;
    while (io_uring_peek_cqe(&ring_, &cqe) == 0) {
      const std::size_t slot = io_uring_cqe_get_data64(cqe);
      const int result = cqe->res;
      io_uring_cqe_seen(&ring_, cqe);
      returned(slot, result);
    }
  }

  // The flush in flight for the area in `slot` returned `result`.
  void returned(std::size_t slot, int result) {
    Area& a = slots_[slot];
    if (result < 0) {
      errno = -result;
      fail("fsync " + (a.directory ? a.dir : a.temporary));
    }
    if (::close(a.fd) != 0) fail("close " + (a.directory ? a.dir : a.temporary));
    if (!a.directory) {
      ++listing_flushes_;
      rename_or_fail(a.temporary, a.listing);
      a.fd = open_or_fail(a.dir, O_RDONLY | O_DIRECTORY);
      a.directory = true;
      submit_flush(a, slot);
      return;
    }
    ++directory_flushes_;
    write_all_at(master_, a.bytes, a.at, master_path_);
    free_.push_back(slot);
  }

  const std::string& root_;
  const std::string& records_;
  const int master_;
  const std::string& master_path_;
  const std::size_t areas_;
  io_uring ring_{};
  std::vector<Area> slots_;
  std::vector<std::size_t> free_;  // the slots of no area in flight
  off_t place_ = 0;                // where the next area's bytes go
  std::size_t listing_flushes_ = 0, directory_flushes_ = 0;
};
#endif

constexpr const char* kUsage =
    "Usage: listomat-floor DIR [--later] [--threads W | --uring D] | DIR --whole-work   (DIR: a "
    "board made by listomat-make-board; --later: a board with the master list of an earlier "
    "run; --threads W: the same work on W threads, 1 to 64; --uring D: the same work on one "
    "thread, up to D flushes in flight through io_uring, 1 to 64; --whole-work: every file "
    "operation of a first night)\n";

// The options of a night of the floor.
struct Options {
  bool later = false;
  unsigned threads = 0;  // the overlapped floor's, when more than one
  unsigned depth = 0;    // the io_uring floor's flushes in flight, when any
};

// A count from 1 to 64, all digits.
bool count_of(const char* word, unsigned& count) {
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(word, &end, 10);
  count = static_cast<unsigned>(n);
  return errno == 0 && *word >= '0' && *word <= '9' && *end == '\0' && n >= 1 && n <= 64;
}

bool parse_options(int argc, char** argv, Options& options) {
  bool understood = argc >= 2;
  for (int i = 2; understood && i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--later" && !options.later) {
      options.later = true;
    } else if (option == "--threads" && i + 1 < argc && options.threads + options.depth == 0) {
      understood = count_of(argv[++i], options.threads);
    } else if (option == "--uring" && i + 1 < argc && options.threads + options.depth == 0) {
      understood = count_of(argv[++i], options.depth);
    } else {
      understood = false;
    }
  }
  return understood;
}

// The areas of `records` copied by the io_uring floor; `how` says how, for
// the last line.
std::size_t copy_through_uring(const std::string& root, const std::string& records, int master,
                               const std::string& master_path, unsigned depth, std::string& how) {
#ifdef LISTOMAT_FLOOR_URING
  Uring uring(root, records, master, master_path, depth);
  uring.run();
  how = " on one thread through io_uring, up to " + std::to_string(depth) +
        " flushes in flight (" + std::to_string(uring.listing_flushes()) + " listing and " +
        std::to_string(uring.directory_flushes()) + " directory flushes returned)";
  return uring.areas();
#else
  (void)root, (void)records, (void)master, (void)master_path, (void)depth, (void)how;
  throw std::logic_error("no io_uring floor in this build");
#endif
}

#ifdef LISTOMAT_FLOOR_URING
constexpr bool kUring = true;
#else
constexpr bool kUring = false;
#endif

}  // namespace

int run_floor(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[2]) == "--whole-work") {
    try {
      whole_work(argv[1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "listomat-floor: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.depth > 0 && !kUring) {
    std::fputs("listomat-floor: --uring: this floor was built without liburing (liburing-dev)\n",
               stderr);
    return 2;
  }
  const bool later = options.later;
  const unsigned threads = std::max(options.threads, 1U);
  const std::string root = argv[1];
  try {
    std::string records;
    read_file(root + "/BBS/SFFAREA.DAT", records);
    const std::string master_dir = root + "/BBS";
    const std::string master = master_dir + "/ALLFILES.TXT";
    const std::string master_temporary = master_dir + "/.~ALLFILES.TXT.tmp";
    if (exists(master) != later) {
      std::fprintf(stderr, "listomat-floor: %s%s\n", master.c_str(),
                   later ? " is missing: not a later night" : " is there: a later night takes --later");
      return 2;
    }
    const int all = open_or_fail(master_temporary, O_WRONLY | O_CREAT | O_EXCL);

    std::size_t areas = 0;
    std::string how;  // how the areas were copied, for the last line
    if (options.depth > 0) {
      areas = copy_through_uring(root, records, all, master_temporary, options.depth, how);
    } else if (threads > 1) {
      Overlapped overlapped(root, records, all, master_temporary);
      if (!overlapped.run(threads)) return 1;
      areas = overlapped.areas();
      how = " on " + std::to_string(threads) + " threads";
    } else {
      std::string bytes;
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
    }

    sync_and_close(all, master_temporary);
    rename_or_fail(master_temporary, master);
    sync_directory(master_dir);
    std::printf("listomat-floor: %zu areas copied%s, %s\n", areas, how.c_str(),
                later ? "master list replaced" : "master list made");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listomat-floor: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace listomat::bench

int main(int argc, char** argv) { return listomat::bench::run_floor(argc, argv); }

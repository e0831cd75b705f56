// Fuzz target for reading text lines on a channel. The input is a file; it is
// read line by line until the channel is at its end. The lines, each followed
// by the line end it consumed (a CR and the one LF right after it, or nothing
// at the end of the data), rebuild the file's bytes up to the first Ctrl-Z
// with the NULs left out. A CR goes into a line only right after an LF, and a
// line longer than 32,766 characters is "Line too long", never cut. The same
// lines come back however the file hands out its bytes, so reads that return
// a few bytes at a time are tried too: that puts line ends across the
// channel's read-ahead.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "io/channels.h"
#include "io/dos_error.h"
#include "support/memory_file_system.h"
#include "support/passing_file_system.h"

namespace {

using listomat::DosError;
using listomat::DosFailure;
using listomat::File;
using listomat::OpenMode;

constexpr char kCtrlZ = '\x1a';
const std::string kPath = "C:\\FILES\\SFFILES.BBS";

// A file whose reads return at most `chunk` bytes, as a slow device may.
class ChunkedFile : public listomat::PassingFile {
 public:
  ChunkedFile(std::unique_ptr<File> inner, std::size_t chunk)
      : PassingFile(std::move(inner)), chunk_(chunk) {}
  std::size_t read(char* buf, std::size_t n) override {
    return PassingFile::read(buf, std::min(n, chunk_));
  }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    return PassingFile::read_at(pos, buf, std::min(n, chunk_));
  }

 private:
  std::size_t chunk_;
};

// The same files as a memory file system, each handed out in such reads.
class ChunkedFileSystem : public listomat::MemoryFileSystem {
 public:
  explicit ChunkedFileSystem(std::size_t chunk) : chunk_(chunk) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    return std::make_unique<ChunkedFile>(MemoryFileSystem::open(path, mode), chunk_);
  }

 private:
  std::size_t chunk_;
};

struct Reading {
  std::vector<std::string> lines;
  bool too_long = false;  // the read after the last line failed with "Line too long"
};

Reading read_lines(listomat::FileSystem& fs) {
  Reading reading;
  listomat::Channels channels(fs, listomat::DosCwd{});
  channels.open(3, kPath, listomat::ChannelMode::Read);
  try {
    while (!channels.at_end(3)) reading.lines.push_back(channels.read_line(3));
  } catch (const DosError& e) {
    FUZZ_CHECK(e.failure() == DosFailure::LineTooLong,
               "reading lines before the end fails only with Line too long");
    reading.too_long = true;
    return reading;
  }
  bool past_end = false;
  try {
    channels.read_line(3);
  } catch (const DosError& e) {
    past_end = e.failure() == DosFailure::InputPastEnd;
  }
  FUZZ_CHECK(past_end, "a read at the end fails with Input past end of file");
  channels.close(3);
  return reading;
}

// Characters of the line that starts at `pos`, NULs left out, up to the CR
// that ends it: a CR right after an LF of the line belongs to it.
std::size_t line_length_from(std::string_view data, std::size_t pos) {
  std::size_t length = 0;
  bool after_lf = false;
  for (; pos < data.size(); ++pos) {
    const char c = data[pos];
    if (c == '\0') continue;
    if (c == '\r' && !after_lf) break;
    after_lf = c == '\n';
    ++length;
  }
  return length;
}

void check_lines(std::string_view data, const Reading& reading) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < reading.lines.size(); ++k) {
    const std::string& line = reading.lines[k];
    FUZZ_CHECK(line.size() <= listomat::kMaxLineLength, "a line holds at most 32,766 characters");
    FUZZ_CHECK(line.find('\0') == std::string::npos, "NULs are dropped from lines");
    FUZZ_CHECK(line.find(kCtrlZ) == std::string::npos, "a Ctrl-Z ends the data");
    for (std::size_t i = 0; i < line.size(); ++i) {
      FUZZ_CHECK(line[i] != '\r' || (i > 0 && line[i - 1] == '\n'),
                 "a CR is in a line only right after an LF");
    }
    // The line's characters are the next bytes of the file, NULs skipped.
    for (char c : line) {
      while (pos < data.size() && data[pos] == '\0') ++pos;
      FUZZ_CHECK(pos < data.size() && data[pos] == c, "a line holds the file's next bytes in order");
      ++pos;
    }
    while (pos < data.size() && data[pos] == '\0') ++pos;
    if (pos == data.size()) {
      FUZZ_CHECK(k + 1 == reading.lines.size(), "only the last line ends at the end of the data");
      break;
    }
    FUZZ_CHECK(data[pos] == '\r', "a line ends at a CR or at the end of the data");
    FUZZ_CHECK(line.empty() || line.back() != '\n', "a CR right after an LF does not end the line");
    ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  if (reading.too_long) {
    FUZZ_CHECK(line_length_from(data, pos) > listomat::kMaxLineLength,
               "Line too long only for a line of more than 32,766 characters");
    return;
  }
  while (pos < data.size() && data[pos] == '\0') ++pos;
  FUZZ_CHECK(pos == data.size(), "the lines and their line ends account for every byte before the Ctrl-Z");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(bytes), size);
  const std::string_view data = std::string_view(file).substr(0, file.find(kCtrlZ));

  listomat::MemoryFileSystem fs;
  fs.add_directory("C:\\FILES");
  fs.put(kPath, file);
  const Reading whole = read_lines(fs);
  check_lines(data, whole);

  // Short reads: one byte at a time for small files (each refill of the
  // read-ahead costs a buffer's worth of work), and two chunk sizes that put
  // the read-ahead's edges at different places for any size.
  std::vector<std::size_t> chunks = {1 + size / 8, 2 + size / 5};
  if (size <= 48) chunks.push_back(1);
  for (std::size_t chunk : chunks) {
    ChunkedFileSystem chunked(chunk);
    chunked.add_directory("C:\\FILES");
    chunked.put(kPath, file);
    const Reading piecewise = read_lines(chunked);
    FUZZ_CHECK(piecewise.lines == whole.lines && piecewise.too_long == whole.too_long,
               "short reads give the same lines");
  }
  return 0;
}

#include "io/channels.h"

#include <csignal>
#include <cstring>

#include "io/dos_error.h"

namespace listomat {

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kBufferSize = 64 * 1024;

volatile std::sig_atomic_t g_interrupt = 0;

const char* mode_words(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return " for reading";
    case OpenMode::Write: return " for writing";
    case OpenMode::Append: return " for appending";
    case OpenMode::Record: return " for record access";
    case OpenMode::Scratch: return " for writing";
  }
  return "";
}

bool writes(OpenMode mode) { return mode != OpenMode::Read; }

}  // namespace

void request_interrupt(int signal_number) noexcept { g_interrupt = signal_number; }
int interrupt_signal() noexcept { return g_interrupt; }

struct Channels::Channel {
  std::unique_ptr<File> file;
  OpenMode mode = OpenMode::Read;
  std::string path;
  std::size_t record_length = 0;
  // Reading: bytes read ahead and how far they are used.
  std::unique_ptr<char[]> in;
  std::size_t in_len = 0;
  std::size_t pos = 0;
  bool drained = false;  // the file has no more bytes
  bool ended = false;    // a Ctrl-Z was met: nothing after it is ever read
  // Writing: bytes not yet handed to the file.
  std::string out;
};

namespace {

// Cheap on every line: the location is only built when an interrupt waits.
void check_interrupt(std::string_view operation, const std::string& path) {
  if (g_interrupt != 0) {
    throw DosError(DosFailure::Interrupted, std::string(operation) + path);
  }
}

}  // namespace

Channels::Channels(FileSystem& fs, DosCwd cwd) : fs_(fs), cwd_(std::move(cwd)) {}

Channels::~Channels() { shut_down(); }

std::string Channels::normalise(std::string_view path) const {
  return normalise_dos_path(path, cwd_);
}

void Channels::fail(const DosError& error, const std::string& where) {
  throw error.located(where);
}

Channels::Channel& Channels::get(int channel, const char* operation) {
  if (channel < 1 || channel > 255 || !channels_[channel]) {
    throw DosError(DosFailure::BadFileName,
                   std::string(operation) + " on channel " + std::to_string(channel) +
                       ", which is not open");
  }
  return *channels_[channel];
}

bool Channels::open_on_a_channel(const std::string& path, bool for_writing_only) const {
  for (const auto& c : channels_) {
    if (c && c->path == path && (!for_writing_only || writes(c->mode))) return true;
  }
  return false;
}

bool Channels::is_open(int channel) const {
  return channel >= 1 && channel <= 255 && channels_[channel] != nullptr;
}

const std::string& Channels::path_of(int channel) const { return channels_.at(channel)->path; }

void Channels::open(int channel, std::string_view path, OpenMode mode, std::size_t record_length) {
  std::string where = "open " + std::string(path) + mode_words(mode);
  check_interrupt("", where);
  try {
    std::string dos = normalise(path);
    where = "open " + dos + mode_words(mode);
    if (channel < 1 || channel > 255 || channels_[channel]) {
      throw DosError(DosFailure::FileAlreadyOpen);
    }
    if (open_on_a_channel(dos, !writes(mode))) throw DosError(DosFailure::FileAlreadyOpen);
    auto c = std::make_unique<Channel>();
    c->file = fs_.open(dos, mode);
    c->mode = mode;
    c->path = dos;
    c->record_length = record_length;
    if (mode == OpenMode::Append) {
      // Writing goes on from the first Ctrl-Z among the last 128 bytes; the
      // file is cut there so the old bytes after it never come back as text.
      std::uint64_t size = c->file->size();
      std::uint64_t tail = size < 128 ? size : 128;
      std::string last(tail, '\0');
      std::size_t got = tail ? c->file->read_at(size - tail, last.data(), tail) : 0;
      last.resize(got);
      std::size_t z = last.find(kCtrlZ);
      if (z != std::string::npos) {
        size = size - tail + z;
        c->file->truncate(size);
      }
      c->file->seek(size);
    }
    channels_[channel] = std::move(c);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::close(int channel) {
  Channel& c = get(channel, "close");
  std::string where = "close " + c.path;
  check_interrupt("", where);
  std::unique_ptr<Channel> owned = std::move(channels_[channel]);
  try {
    if (!owned->out.empty()) owned->file->write(owned->out.data(), owned->out.size());
    owned->out.clear();
    owned->file->close();
  } catch (const DosError& e) {
    owned->file->abandon();
    fail(e, where);
  }
}

void Channels::discard(int channel) noexcept {
  if (!is_open(channel)) return;
  channels_[channel]->file->abandon();
  channels_[channel].reset();
}

void Channels::close_all() {
  for (int ch = 1; ch <= 255; ++ch) {
    if (channels_[ch]) close(ch);
  }
}

void Channels::shut_down() noexcept {
  for (int ch = 1; ch <= 255; ++ch) {
    if (!channels_[ch]) continue;
    if (channels_[ch]->mode == OpenMode::Write) {
      discard(ch);
      continue;
    }
    try {
      Channel& c = *channels_[ch];
      if (!c.out.empty()) c.file->write(c.out.data(), c.out.size());
      c.file->close();
    } catch (...) {
      channels_[ch]->file->abandon();
    }
    channels_[ch].reset();
  }
}

bool Channels::fill(Channel& c) {
  if (c.ended || c.drained) return false;
  if (c.pos < c.in_len) return true;
  if (!c.in) c.in.reset(new char[kBufferSize]);  // no need to zero what a read fills
  std::size_t got = 0;
  try {
    got = c.file->read(c.in.get(), kBufferSize);
  } catch (const DosError& e) {
    fail(e, "read " + c.path);
  }
  c.in_len = got;
  c.pos = 0;
  if (got == 0) c.drained = true;
  return got != 0;
}

bool Channels::at_end(int channel) {
  Channel& c = get(channel, "read");
  if (!fill(c)) return true;
  if (c.in[c.pos] == kCtrlZ) {
    c.ended = true;
    return true;
  }
  return false;
}

namespace {

// The first byte in [begin, end) that a line must look at: CR, LF, NUL or
// Ctrl-Z. Listing lines hold almost none but the CR that ends them, so the
// search goes for the CR first and then looks for the others before it.
const char* next_special(const char* begin, const char* end) {
  const char* stop = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
  if (stop == nullptr) stop = end;
  for (char special : {'\n', '\0', kCtrlZ}) {
    if (stop == begin) break;
    if (const void* hit = std::memchr(begin, special, stop - begin)) {
      stop = static_cast<const char*>(hit);
    }
  }
  return stop;
}

}  // namespace

std::string Channels::read_line(int channel) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  if (at_end(channel)) throw DosError(DosFailure::InputPastEnd, "read " + c.path);
  std::string line;
  bool after_lf = false;
  while (fill(c)) {
    // Take the plain bytes of the buffer in one go; stop at the ones that matter.
    const char* begin = c.in.get() + c.pos;
    const char* end = c.in.get() + c.in_len;
    const char* stop = next_special(begin, end);
    if (stop > begin) {
      line.append(begin, stop);
      after_lf = false;
    }
    c.pos += static_cast<std::size_t>(stop - begin);
    if (line.size() > kMaxLineLength) {
      throw DosError(DosFailure::LineTooLong, "read " + c.path);
    }
    if (stop == end) continue;
    char ch = *stop;
    if (ch == kCtrlZ) {
      c.ended = true;
      break;
    }
    ++c.pos;
    if (ch == '\0') continue;
    if (ch == '\n') {
      line.push_back('\n');
      after_lf = true;
      continue;
    }
    // A CR right after LF bytes belongs to the line; any other CR ends it.
    if (after_lf) {
      line.push_back('\r');
      after_lf = false;
      continue;
    }
    if (fill(c) && c.in[c.pos] == '\n') ++c.pos;
    break;
  }
  if (line.size() > kMaxLineLength) throw DosError(DosFailure::LineTooLong, "read " + c.path);
  return line;
}

std::string Channels::read_rest(int channel) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  std::string data;
  while (fill(c)) {
    const char* begin = c.in.get() + c.pos;
    const std::size_t n = c.in_len - c.pos;
    if (const void* z = std::memchr(begin, kCtrlZ, n)) {
      const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(z) - begin);
      data.append(begin, k);
      c.pos += k;
      c.ended = true;
      break;
    }
    data.append(begin, n);
    c.pos = c.in_len;
  }
  return data;
}

void Channels::write(int channel, std::string_view text) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  c.out.append(text);
  if (c.out.size() >= kBufferSize) {
    try {
      c.file->write(c.out.data(), c.out.size());
    } catch (const DosError& e) {
      fail(e, "write " + c.path);
    }
    c.out.clear();
  }
}

void Channels::write_at(int channel, std::uint64_t position, std::string_view bytes,
                        bool durable) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  try {
    if (!c.out.empty()) c.file->write(c.out.data(), c.out.size());
    c.out.clear();
    c.file->seek(position);
    c.file->write(bytes.data(), bytes.size());
    if (durable) c.file->sync();
  } catch (const DosError& e) {
    fail(e, "write " + c.path);
  }
}

void Channels::write_line(int channel, std::string_view text) {
  write(channel, text);
  write(channel, "\r\n");
}

std::string Channels::read_record(int channel, std::uint64_t number) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  std::string record(c.record_length, '\0');
  if (number < 1 || c.record_length == 0) return record;
  try {
    std::uint64_t at = (number - 1) * c.record_length;
    std::size_t got = 0;
    while (got < record.size()) {
      std::size_t n = c.file->read_at(at + got, record.data() + got, record.size() - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const DosError& e) {
    fail(e, "read " + c.path);
  }
  return record;
}

std::uint64_t Channels::length(int channel) {
  Channel& c = get(channel, "length");
  try {
    return c.file->size() + c.out.size();
  } catch (const DosError& e) {
    fail(e, "length of " + c.path);
  }
}

void Channels::rename(std::string_view from, std::string_view to) {
  std::string where = "rename " + std::string(from) + " to " + std::string(to);
  check_interrupt("", where);
  try {
    std::string a = normalise(from);
    std::string b = normalise(to);
    where = "rename " + a + " to " + b;
    if (open_on_a_channel(a) || open_on_a_channel(b)) throw DosError(DosFailure::FileAlreadyOpen);
    fs_.rename(a, b);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::remove(std::string_view path) {
  std::string where = "delete " + std::string(path);
  check_interrupt("", where);
  try {
    std::string p = normalise(path);
    where = "delete " + p;
    if (open_on_a_channel(p)) throw DosError(DosFailure::FileAlreadyOpen);
    fs_.remove(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

std::unique_ptr<Lock> Channels::lock(std::string_view path) {
  std::string where = "lock " + std::string(path);
  try {
    std::string p = normalise(path);
    where = "lock " + p + ", which another run may hold";
    return fs_.lock(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

bool Channels::exists(std::string_view path) {
  std::string where = "look for " + std::string(path);
  check_interrupt("", where);
  try {
    std::string p = normalise(path);
    where = "look for " + p;
    return fs_.exists(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

}  // namespace listomat

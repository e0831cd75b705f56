#include "io/channels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "io/dos_error.h"

namespace listomat {

namespace {

const char* mode_words(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::Read: return " for reading";
    case ChannelMode::Write: return " for writing";
    case ChannelMode::Append: return " for appending";
    case ChannelMode::Record: return " for record access";
    case ChannelMode::Scratch: return " for writing";
  }
  return "";
}

bool writes(ChannelMode mode) { return mode != ChannelMode::Read; }

// Where the next byte of one kind lies in a read buffer, remembered between
// calls so no stretch of the buffer is searched twice for it: reading stays
// linear in the bytes however many of that kind there are.
struct NextByte {
  std::size_t from = 0;   // searched from here...
  std::size_t until = 0;  // ...up to here: the byte is at `until` when `hit`
  bool hit = false;

  void reset() { from = until = 0, hit = false; }

  // The position of the first `byte` in [begin, limit) of `buf`, or limit.
  std::size_t find(const char* buf, char byte, std::size_t begin, std::size_t limit) {
    if (hit && until >= begin) return std::min(until, limit);
    if (!hit && begin >= from && until >= limit) return limit;
    const std::size_t start = (!hit && begin >= from && until > begin) ? until : begin;
    if (start >= limit) {
      from = begin, until = limit, hit = false;
      return limit;
    }
    const void* at = std::memchr(buf + start, byte, limit - start);
    from = begin;
    if (at == nullptr) {
      until = limit, hit = false;
      return limit;
    }
    until = static_cast<std::size_t>(static_cast<const char*>(at) - buf);
    hit = true;
    return until;
  }
};

}  // namespace

// Bytes kept in memory, its own or another's, read as a file; nothing else
// can be done with them.
class BytesInMemory final : public File {
 public:
  explicit BytesInMemory(std::string bytes) : owned_(std::move(bytes)), bytes_(owned_) {}
  explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = read_at(at_, buf, n);
    at_ += k;
    return k;
  }
  std::size_t read_at(std::uint64_t pos, char* buf, std::size_t n) override {
    if (pos >= bytes_.size()) return 0;
    const std::size_t k = std::min<std::uint64_t>(n, bytes_.size() - pos);
    std::memcpy(buf, bytes_.data() + pos, k);
    return k;
  }
  std::uint64_t size() override { return bytes_.size(); }
  std::string_view bytes() const { return bytes_; }
  void seek(std::uint64_t pos) override { at_ = pos; }
  void write(const char*, std::size_t) override { refuse(); }
  void write_at(std::uint64_t, const char*, std::size_t) override { refuse(); }
  void truncate(std::uint64_t) override { refuse(); }
  void sync() override {}
  void sync_data() override {}
  FileId id() override { return {}; }
  void take_attributes(const FileInfo&) override { refuse(); }
  void close() override {}

 private:
  [[noreturn]] static void refuse() { throw DosError(DosFailure::AccessError); }
  std::string owned_;
  std::string_view bytes_;
  std::uint64_t at_ = 0;
};

struct Channels::Channel {
  std::unique_ptr<File> file;
  ChannelMode mode = ChannelMode::Read;
  std::string path;       // normalised DOS path: the name the channel stands for
  std::string temporary;  // writing: the hidden name the bytes go to until close
  FileInfo who;           // the host file, for "File already open"
  FileInfo before;        // writing: what the name held at the opening
  bool created = false;   // appending: this opening made the file
  bool unsynced = false;  // record access: written since the last flush
  bool on_disk = false;   // writing: flushed, with nothing written since
  std::size_t record_length = 0;
  // Reading: bytes read ahead and how far they are used. `data` is `in`, or
  // for a copy kept in memory the copy itself, read where it lies.
  std::unique_ptr<char[]> in;
  const char* data = nullptr;
  const BytesInMemory* copy = nullptr;
  std::unique_ptr<ContentHash> hash;  // of every byte taken from a file
  std::size_t in_len = 0;
  std::size_t pos = 0;
  std::uint64_t fetched = 0;  // bytes taken from the file
  std::uint64_t lfs_kept = 0;  // LF bytes that ended no line, kept in the lines read
  bool drained = false;       // the file has no more bytes
  bool ended = false;         // a Ctrl-Z was met: nothing after it is ever read
  NextByte cr, lf, nul, z;
  // Writing: bytes not yet handed to the file, and where the next go.
  std::string out;
  std::uint64_t position = 0;
};

Channels::Channels(FileSystem& fs, DosCwd cwd) : fs_(fs), cwd_(std::move(cwd)) {}

// Cheap on every line: the location is only built when an interrupt waits.
void Channels::check_interrupt(std::string_view operation, const std::string& path) const {
  if (interrupt_signal() != 0 && !interrupts_held_) {
    throw DosError(DosFailure::Interrupted, std::string(operation) + path);
  }
}

Channels::~Channels() { shut_down(); }

std::string Channels::normalise(std::string_view path) const {
  if (!is_hidden_name(path)) return normalise_dos_path(path, cwd_);
  // The run's own hidden names: the directory is normalised, the name kept.
  const std::size_t slash = path.rfind('\\');
  const std::string_view prefix = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::string base = normalise_dos_path(std::string(prefix) + "A", cwd_);
  base.pop_back();
  base += path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return base;
}

void Channels::fail(const DosError& error, const std::string& where) {
  throw error.located(where);
}

Channels::Channel& Channels::get(int channel, const char* operation) {
  if (!is_open(channel)) {
    throw DosError(DosFailure::BadFileName,
                   std::string(operation) + " on channel " + std::to_string(channel) +
                       ", which is not open");
  }
  return *channels_[static_cast<std::size_t>(channel)];
}

bool Channels::open_on_a_channel(const FileInfo& who, bool writers_only) const {
  return std::any_of(channels_.begin(), channels_.end(), [&](const auto& c) {
    return c && (!writers_only || writes(c->mode)) && same_file(c->who, who);
  });
}

bool Channels::is_open(int channel) const {
  return channel >= 1 && channel <= 255 && channels_[static_cast<std::size_t>(channel)] != nullptr;
}

const std::string& Channels::path_of(int channel) const {
  if (!is_open(channel)) {
    throw DosError(DosFailure::BadFileName,
                   "name of channel " + std::to_string(channel) + ", which is not open");
  }
  return channels_[static_cast<std::size_t>(channel)]->path;
}

void Channels::keep_attributes_of(int channel, const FileInfo& like) {
  Channel& c = get(channel, "write");
  c.before.exists = like.exists;
  c.before.mode = like.mode;
  c.before.owner = like.owner;
  c.before.group = like.group;
}

void Channels::open(int channel, std::string_view path, ChannelMode mode,
                    std::size_t record_length) {
  open_channel(channel, path, mode, record_length, {});
}

void Channels::open_write(int channel, std::string_view path, std::string_view temporary) {
  open_channel(channel, path, ChannelMode::Write, 0, temporary);
}

void Channels::open_channel(int channel, std::string_view path, ChannelMode mode,
                            std::size_t record_length, std::string_view temporary) {
  std::string where = "open " + std::string(path) + mode_words(mode);
  check_interrupt("", where);
  std::string made;  // the file this opening makes, once known
  try {
    const std::string dos = normalise(path);
    where = "open " + dos + mode_words(mode);
    if (channel < 1 || channel > 255 || channels_[static_cast<std::size_t>(channel)]) {
      throw DosError(DosFailure::FileAlreadyOpen);
    }
    auto c = std::make_unique<Channel>();
    c->mode = mode;
    c->path = dos;
    c->record_length = record_length;
    if (mode == ChannelMode::Write) {
      c->temporary = temporary.empty() ? hidden_name(dos, "lmtmp") : normalise(temporary);
    }
    made = mode == ChannelMode::Write ? c->temporary : dos;
    c->before = fs_.stat(dos);
    // A file written replaces its name, so what it stands for is the name;
    // every other mode works on the file the name reaches.
    c->who = c->before;
    if (mode == ChannelMode::Write || mode == ChannelMode::Scratch) c->who.exists = false;
    if (c->before.exists && !c->before.regular && mode != ChannelMode::Scratch) {
      throw not_a_regular_file(c->before);
    }
    if (open_on_a_channel(c->who, !writes(mode))) throw DosError(DosFailure::FileAlreadyOpen);
    open_file(*c, dos);
    channels_[static_cast<std::size_t>(channel)] = std::move(c);
  } catch (const DosError& e) {
    // A file made by an opening that then failed is the run's own: it goes.
    if (e.effect_may_have_happened() && !made.empty() &&
        (mode == ChannelMode::Write || mode == ChannelMode::Scratch)) {
      remove_made(made);
    }
    fail(e, where);
  }
}

std::string Channels::free_hidden_name(std::string_view path, std::string_view tag, int first) {
  std::string where = "name a file beside " + std::string(path);
  check_interrupt("", where);
  try {
    const std::string dos = normalise(path);
    where = "name a file beside " + dos;
    std::string name;
    for (int k = first; k <= first + 9; ++k) {
      name = hidden_name(dos, std::string(tag) + (k == 0 ? "" : std::to_string(k)));
      if (!fs_.exists(name)) return name;
    }
    throw DosError(DosFailure::FileAlreadyExists, "make " + name);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::open_file(Channel& c, const std::string& dos) {
  switch (c.mode) {
    case ChannelMode::Read:
      c.file = fs_.open(dos, OpenMode::Read);
      break;
    case ChannelMode::Record:
      c.file = fs_.open(dos, OpenMode::Record);
      break;
    case ChannelMode::Scratch:
      // A DOS name of the run's own is made anew; a hidden name must be free.
      if (c.before.exists && !is_hidden_name(dos)) fs_.remove(dos);
      c.file = fs_.open(dos, OpenMode::Create);
      break;
    case ChannelMode::Write:
      // The new bytes replace the file by a rename, which would pass over a
      // file that may not be written; so the file is asked first.
      if (c.before.exists && !c.before.writable) throw may_not_write(c.before);
      c.file = fs_.open(c.temporary, OpenMode::Create);
      break;
    case ChannelMode::Append: {
      c.created = !c.before.exists;
      c.file = fs_.open(dos, OpenMode::Append);
      // Writing goes on from the first Ctrl-Z among the last 128 bytes; the
      // file is cut there so the old bytes after it never come back as text.
      std::uint64_t size = c.file->size();
      const std::uint64_t tail = std::min<std::uint64_t>(size, 128);
      std::string last(tail, '\0');
      const std::size_t got = tail ? c.file->read_at(size - tail, last.data(), tail) : 0;
      last.resize(got);
      const std::size_t z = last.find(kCtrlZ);
      if (z != std::string::npos) {
        size = size - tail + z;
        c.file->truncate(size);
      }
      c.file->seek(size);
      c.position = size;
      break;
    }
  }
}

void Channels::flush_out(Channel& c) {
  if (c.out.empty()) return;
  c.file->write(c.out.data(), c.out.size());
  c.position += c.out.size();
  c.out.clear();
  c.on_disk = false;
  if (c.mode == ChannelMode::Record) c.unsynced = true;
}

void Channels::flush_to_disk(int channel) {
  Channel& c = get(channel, "flush");
  const std::string where = "close " + c.path;
  check_interrupt("", where);
  if (c.mode != ChannelMode::Write && c.mode != ChannelMode::Scratch) return;
  try {
    flush_out(c);
    // The new file keeps the owner and permissions of the one it replaces.
    if (c.before.exists) c.file->take_attributes(c.before);
    c.file->sync();
    c.on_disk = true;
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::close(int channel, Replace replace) {
  Channel& c = get(channel, "close");
  const std::string where = "close " + c.path;
  check_interrupt("", where);
  std::unique_ptr<Channel> owned = std::move(channels_[static_cast<std::size_t>(channel)]);
  bool named = false;  // the new bytes have taken the name
  try {
    flush_out(*owned);
    switch (owned->mode) {
      case ChannelMode::Read:
      case ChannelMode::Scratch:
        owned->file->close();
        break;
      case ChannelMode::Record:
        if (owned->unsynced) owned->file->sync_data();
        owned->file->close();
        break;
      case ChannelMode::Append:
        owned->file->sync();
        owned->file->close();
        if (owned->created) fs_.sync_directory(directory_of(owned->path));
        break;
      case ChannelMode::Write:
        if (!owned->on_disk) {
          // The new file keeps the owner and permissions of the one it replaces.
          if (owned->before.exists) owned->file->take_attributes(owned->before);
          owned->file->sync();
        }
        owned->file->close();
        try {
          fs_.rename(owned->temporary, owned->path, replace);
        } catch (const DosError& e) {
          named = e.effect_may_have_happened();
          throw;
        }
        named = true;
        fs_.sync_directory(directory_of(owned->path));
        break;
    }
  } catch (const DosError& e) {
    if (owned->mode == ChannelMode::Write && !named) remove_made(owned->temporary);
    fail(e, where);
  }
}

void Channels::close_unnamed(int channel) {
  Channel& c = get(channel, "close");
  if (c.mode != ChannelMode::Write) {
    close(channel);
    return;
  }
  const std::string where = "close " + c.path;
  check_interrupt("", where);
  std::unique_ptr<Channel> owned = std::move(channels_[static_cast<std::size_t>(channel)]);
  try {
    flush_out(*owned);
    if (!owned->on_disk) {
      if (owned->before.exists) owned->file->take_attributes(owned->before);
      owned->file->sync();
    }
    owned->file->close();
  } catch (const DosError& e) {
    remove_made(owned->temporary);
    fail(e, where);
  }
}

void Channels::close_without_flush(int channel) {
  Channel& c = get(channel, "close");
  if (c.mode != ChannelMode::Read && c.mode != ChannelMode::Record) {
    close(channel);
    return;
  }
  const std::string where = "close " + c.path;
  check_interrupt("", where);
  std::unique_ptr<Channel> owned = std::move(channels_[static_cast<std::size_t>(channel)]);
  try {
    flush_out(*owned);
    owned->file->close();
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::discard(int channel) noexcept {
  if (!is_open(channel)) return;
  std::unique_ptr<Channel> owned = std::move(channels_[static_cast<std::size_t>(channel)]);
  try {
    owned->file->close();
  } catch (...) {
  }
  if (owned->mode == ChannelMode::Write) remove_made(owned->temporary);
}

void Channels::remove_made(const std::string& path) noexcept {
  try {
    if (fs_.exists(path)) fs_.remove(path);
  } catch (...) {
    // The record names it, or its name is made anew when next written.
  }
}

void Channels::close_all() {
  for (int ch = 1; ch <= 255; ++ch) {
    if (is_open(ch)) close(ch);
  }
}

void Channels::shut_down() noexcept {
  for (int ch = 1; ch <= 255; ++ch) {
    if (!is_open(ch)) continue;
    Channel& c = *channels_[static_cast<std::size_t>(ch)];
    if (c.mode == ChannelMode::Write) {
      discard(ch);
      continue;
    }
    try {
      flush_out(c);
      if (c.mode == ChannelMode::Append) c.file->sync();
      if (c.mode == ChannelMode::Record && c.unsynced) c.file->sync_data();
    } catch (...) {
    }
    discard(ch);
  }
}

bool Channels::fill(Channel& c) {
  if (c.ended || c.drained) return false;
  if (c.pos < c.in_len) return true;
  // However long a line is, an interrupt waits for one buffer at most.
  check_interrupt("read ", c.path);
  std::size_t got = 0;
  if (c.copy != nullptr) {
    // All of it at once, as it lies: no buffer, no copy.
    const std::string_view bytes = c.copy->bytes();
    c.data = bytes.data() + c.fetched;
    got = bytes.size() - static_cast<std::size_t>(c.fetched);
  } else {
    if (!c.in) c.in.reset(new char[kBufferSize]);  // no need to zero what a read fills
    c.data = c.in.get();
    try {
      got = c.file->read(c.in.get(), kBufferSize);
    } catch (const DosError& e) {
      fail(e, "read " + c.path);
    }
    if (!c.hash) c.hash = std::make_unique<ContentHash>();
    c.hash->add(c.in.get(), got);
  }
  c.in_len = got;
  c.pos = 0;
  c.fetched += got;
  for (NextByte* n : {&c.cr, &c.lf, &c.nul, &c.z}) n->reset();
  if (got == 0) c.drained = true;
  return got != 0;
}

Content Channels::content(int channel) {
  Channel& c = get(channel, "read");
  if (c.copy != nullptr) return content_of(c.copy->bytes());
  // What is left after a Ctrl-Z, or never asked for, is read now.
  const bool ended = c.ended;
  c.ended = false;
  while (!c.drained) {
    c.pos = c.in_len;
    fill(c);
  }
  c.ended = ended;
  return c.hash ? c.hash->result() : content_of({});
}

template <typename Change>
void Channels::change_written(int channel, Change change) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  try {
    flush_out(c);
    change(c);
    c.on_disk = false;
  } catch (const DosError& e) {
    fail(e, "write " + c.path);
  }
}

void Channels::skip(int channel, std::uint64_t bytes) {
  change_written(channel, [bytes](Channel& c) {
    c.position += bytes;
    c.file->seek(c.position);
  });
}

void Channels::truncate(int channel, std::uint64_t length) {
  change_written(channel, [length](Channel& c) { c.file->truncate(length); });
}

Content Channels::content_of_file(std::string_view path) {
  std::string where = "read " + std::string(path);
  check_interrupt("", where);
  try {
    const std::string dos = normalise(path);
    where = "read " + dos;
    const std::unique_ptr<File> file = fs_.open(dos, OpenMode::Read);
    if (!whole_) whole_.reset(new char[kBufferSize]);
    ContentHash hash;
    // A read that gives fewer bytes than asked ends what the file holds now,
    // so a listing within a buffer costs one read.
    for (;;) {
      const std::size_t n = file->read(whole_.get(), kBufferSize);
      hash.add(whole_.get(), n);
      if (n < kBufferSize) break;
      check_interrupt("", where);
    }
    file->close();
    return hash.result();
  } catch (const DosError& e) {
    fail(e, where);
  }
}

bool Channels::at_end(int channel) {
  Channel& c = get(channel, "read");
  if (!fill(c)) return true;
  if (c.data[c.pos] == kCtrlZ) {
    c.ended = true;
    return true;
  }
  return false;
}

std::string Channels::read_line(int channel) {
  std::string line;
  read_line(channel, line);
  return line;
}

void Channels::read_line(int channel, std::string& line) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  if (at_end(channel)) throw DosError(DosFailure::InputPastEnd, "read " + c.path);
  line.clear();
  bool after_lf = false;
  while (fill(c)) {
    // Take the plain bytes of the buffer in one go; stop at the ones that
    // matter: CR, LF, NUL or Ctrl-Z. Listing lines hold almost none but the
    // CR that ends them and the LF after it: those two are looked for line
    // by line, the rare NUL and Ctrl-Z once through the buffer.
    const char* buf = c.data;
    const std::size_t begin = c.pos;
    std::size_t stop = c.cr.find(buf, '\r', begin, c.in_len);
    stop = c.lf.find(buf, '\n', begin, stop);
    stop = std::min(stop, c.nul.find(buf, '\0', begin, c.in_len));
    stop = std::min(stop, c.z.find(buf, kCtrlZ, begin, c.in_len));
    if (stop > begin) {
      if (line.size() + (stop - begin) > kMaxLineLength) {
        throw DosError(DosFailure::LineTooLong, "read " + c.path);
      }
      line.append(buf + begin, stop - begin);
      after_lf = false;
    }
    c.pos = stop;
    if (stop == c.in_len) continue;
    const char ch = buf[stop];
    if (ch == kCtrlZ) {
      c.ended = true;
      break;
    }
    ++c.pos;
    if (ch == '\0') {
      // NULs are dropped; a run of them is passed over in one go.
      while (c.pos < c.in_len && buf[c.pos] == '\0') ++c.pos;
      continue;
    }
    if (ch == '\n') {
      if (line.size() + 1 > kMaxLineLength) throw DosError(DosFailure::LineTooLong, "read " + c.path);
      // One after a CR that went into the line follows a CR all the same.
      if (line.empty() || line.back() != '\r') ++c.lfs_kept;
      line.push_back('\n');
      after_lf = true;
      continue;
    }
    // A CR right after LF bytes belongs to the line; any other CR ends it.
    if (after_lf) {
      if (line.size() + 1 > kMaxLineLength) throw DosError(DosFailure::LineTooLong, "read " + c.path);
      line.push_back('\r');
      after_lf = false;
      continue;
    }
    if (fill(c) && c.data[c.pos] == '\n') ++c.pos;
    break;
  }
}

std::uint64_t Channels::line_feeds_kept(int channel) { return get(channel, "read").lfs_kept; }

std::string Channels::read_rest(int channel, std::size_t limit) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  std::string data;
  while (data.size() < limit && fill(c)) {
    const char* begin = c.data + c.pos;
    const std::size_t n = std::min(c.in_len - c.pos, limit - data.size());
    if (const void* z = std::memchr(begin, kCtrlZ, n)) {
      const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(z) - begin);
      data.append(begin, k);
      c.pos += k;
      c.ended = true;
      break;
    }
    data.append(begin, n);
    c.pos += n;
  }
  return data;
}

void Channels::check_nothing_after_ctrl_z(int channel) {
  Channel& c = get(channel, "read");
  if (!c.ended) return;
  for (;;) {
    for (; c.pos < c.in_len; ++c.pos) {
      if (c.data[c.pos] != kCtrlZ) {
        throw DosError(DosFailure::DataAfterCtrlZ, "read " + c.path);
      }
    }
    check_interrupt("read ", c.path);
    c.ended = false;  // let fill() read on past the padding
    const bool more = fill(c);
    c.ended = true;
    if (!more) return;
  }
}

std::size_t Channels::read_raw(int channel, char* buf, std::size_t n) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  c.ended = false;  // raw bytes run on past a Ctrl-Z
  if (!fill(c)) return 0;
  const std::size_t k = std::min(n, c.in_len - c.pos);
  std::memcpy(buf, c.data + c.pos, k);
  c.pos += k;
  return k;
}

std::string Channels::read_raw_all(int channel, std::size_t limit) {
  std::string bytes;
  char buf[16 * 1024];
  while (bytes.size() < limit) {
    const std::size_t n = read_raw(channel, buf, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  return bytes;
}

void Channels::write(int channel, std::string_view text) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  if (text.size() >= kBufferSize) {
    // A buffer's worth or more (an area's text for the master list) goes to
    // the file as it lies, after what waits before it.
    try {
      flush_out(c);
      c.file->write(text.data(), text.size());
      c.position += text.size();
      c.on_disk = false;
      if (c.mode == ChannelMode::Record) c.unsynced = true;
    } catch (const DosError& e) {
      fail(e, "write " + c.path);
    }
    return;
  }
  if (c.out.capacity() < kBufferSize) c.out.reserve(kBufferSize);
  c.out.append(text);
  if (c.out.size() >= kBufferSize) {
    try {
      flush_out(c);
    } catch (const DosError& e) {
      fail(e, "write " + c.path);
    }
  }
}

void Channels::open_copy(int channel, std::string_view path, std::string bytes) {
  open_in_memory(channel, path, std::make_unique<BytesInMemory>(std::move(bytes)));
}

void Channels::open_view(int channel, std::string_view path, std::string_view bytes) {
  open_in_memory(channel, path, std::make_unique<BytesInMemory>(bytes));
}

void Channels::open_in_memory(int channel, std::string_view path,
                              std::unique_ptr<BytesInMemory> bytes) {
  std::string where = "open " + std::string(path) + mode_words(ChannelMode::Read);
  check_interrupt("", where);
  if (channel < 1 || channel > 255 || channels_[static_cast<std::size_t>(channel)]) {
    fail(DosError(DosFailure::FileAlreadyOpen), where);
  }
  auto c = std::make_unique<Channel>();
  c->mode = ChannelMode::Read;
  c->path = normalise(path);
  // No host file: a place no name reaches, so it is never "already open".
  c->copy = bytes.get();
  c->file = std::move(bytes);
  channels_[static_cast<std::size_t>(channel)] = std::move(c);
}

void Channels::write_at(int channel, std::uint64_t position, std::string_view bytes,
                        bool durable) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  try {
    flush_out(c);
    c.file->seek(position);
    c.file->write(bytes.data(), bytes.size());
    c.unsynced = true;
    if (durable) {
      c.file->sync_data();
      c.unsynced = false;
    }
  } catch (const DosError& e) {
    fail(e, "write " + c.path);
  }
}

void Channels::write_line(int channel, std::string_view text) {
  Channel& c = get(channel, "write");
  check_interrupt("write ", c.path);
  if (c.out.capacity() < kBufferSize) c.out.reserve(kBufferSize);
  c.out.append(text);
  c.out.append("\r\n");
  if (c.out.size() >= kBufferSize) {
    try {
      flush_out(c);
    } catch (const DosError& e) {
      fail(e, "write " + c.path);
    }
  }
}

std::string Channels::read_records(int channel, std::uint64_t first, std::size_t count) {
  Channel& c = get(channel, "read");
  check_interrupt("read ", c.path);
  std::string record(c.record_length * count, '\0');
  if (first < 1 || c.record_length == 0) return record;
  try {
    // One read: it gives every byte up to the end of the file.
    (void)c.file->read_at((first - 1) * c.record_length, record.data(), record.size());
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

void Channels::rename(std::string_view from, std::string_view to, Replace replace,
                      Flush flush, const FileSystem::RenameVet& also) {
  std::string where = "rename " + std::string(from) + " to " + std::string(to);
  check_interrupt("", where);
  bool renamed = false;
  std::string b;
  try {
    const std::string a = normalise(from);
    b = normalise(to);
    where = "rename " + a + " to " + b;
    // A file open on a channel keeps its name, and no name that a channel
    // reads or writes is taken over. A name that is being written anew may
    // see the file under it move away: its channel replaces the name anyway.
    const auto vet = [&](const FileInfo& source, const FileInfo& target) {
      const bool source_open =
          std::any_of(channels_.begin(), channels_.end(), [&](const auto& c) {
            return c && c->mode != ChannelMode::Write && same_file(c->who, source);
          });
      if (source_open || open_on_a_channel(target)) throw DosError(DosFailure::FileAlreadyOpen);
      if (also) also(source, target);
    };
    try {
      fs_.rename(a, b, replace, vet);
    } catch (const DosError& e) {
      renamed = e.effect_may_have_happened();
      throw;
    }
    renamed = true;
    if (flush == Flush::Now) {
      fs_.sync_directory(directory_of(b));
      if (directory_of(a) != directory_of(b)) fs_.sync_directory(directory_of(a));
    }
  } catch (const DosError& e) {
    // Whatever failed after the name changed, it did change: the caller must
    // know, so the failure says its effect may have happened.
    if (renamed && !e.effect_may_have_happened()) {
      fail(DosError::after_effect(e.failure(), e.where()), where);
    }
    fail(e, where);
  }
}

bool Channels::exchange(std::string_view first, std::string_view second, Flush flush,
                        const FileSystem::RenameVet& also) {
  std::string where = "exchange " + std::string(first) + " and " + std::string(second);
  check_interrupt("", where);
  bool swapped = false;
  try {
    const std::string a = normalise(first);
    const std::string b = normalise(second);
    where = "exchange " + a + " and " + b;
    const auto vet = [&](const FileInfo& one, const FileInfo& other) {
      if (open_on_a_channel(one) || open_on_a_channel(other)) {
        throw DosError(DosFailure::FileAlreadyOpen);
      }
      if (also) also(one, other);
    };
    try {
      swapped = fs_.exchange(a, b, vet);
    } catch (const DosError& e) {
      swapped = e.effect_may_have_happened();
      throw;
    }
    if (swapped && flush == Flush::Now) fs_.sync_directory(directory_of(a));
    return swapped;
  } catch (const DosError& e) {
    if (swapped && !e.effect_may_have_happened()) {
      fail(DosError::after_effect(e.failure(), e.where()), where);
    }
    fail(e, where);
  }
}

void Channels::append_to(std::string_view path, std::string_view bytes) {
  std::string where = "append to " + std::string(path);
  check_interrupt("", where);
  try {
    const std::string p = normalise(path);
    where = "append to " + p;
    if (open_on_a_channel(fs_.stat(p))) throw DosError(DosFailure::FileAlreadyOpen);
    const std::unique_ptr<File> file = fs_.open(p, OpenMode::Append);
    file->write(bytes.data(), bytes.size());
    file->sync();
    file->close();
  } catch (const DosError& e) {
    fail(e, where);
  }
}

void Channels::link(std::string_view from, std::string_view to) {
  std::string where = "link " + std::string(from) + " to " + std::string(to);
  check_interrupt("", where);
  bool linked = false;
  try {
    const std::string a = normalise(from);
    const std::string b = normalise(to);
    where = "link " + a + " to " + b;
    try {
      fs_.link(a, b);
    } catch (const DosError& e) {
      linked = e.effect_may_have_happened();
      throw;
    }
    linked = true;
    fs_.sync_directory(directory_of(b));
  } catch (const DosError& e) {
    if (linked && !e.effect_may_have_happened()) {
      fail(DosError::after_effect(e.failure(), e.where()), where);
    }
    fail(e, where);
  }
}

void Channels::sync_directory_of(std::string_view path) {
  std::string where = "flush the directory of " + std::string(path);
  check_interrupt("", where);
  try {
    const std::string p = normalise(path);
    where = "flush the directory of " + p;
    fs_.sync_directory(directory_of(p));
  } catch (const DosError& e) {
    fail(e, where);
  }
}

std::function<void()> Channels::directory_flush_of(std::string_view path) {
  std::string where = "flush the directory of " + std::string(path);
  std::string directory;
  try {
    const std::string p = normalise(path);
    where = "flush the directory of " + p;
    directory = directory_of(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
  return [&fs = fs_, directory = std::move(directory), where = std::move(where)] {
    try {
      fs.sync_directory(directory);
    } catch (const DosError& e) {
      throw e.located(where);
    }
  };
}

void Channels::remove(std::string_view path) {
  std::string where = "delete " + std::string(path);
  check_interrupt("", where);
  try {
    const std::string p = normalise(path);
    where = "delete " + p;
    fs_.remove(p, [&](const FileInfo& file) {
      if (open_on_a_channel(file)) throw DosError(DosFailure::FileAlreadyOpen);
    });
  } catch (const DosError& e) {
    fail(e, where);
  }
}

std::unique_ptr<Lock> Channels::lock(std::string_view path) {
  std::string where = "lock " + std::string(path);
  try {
    const std::string p = normalise(path);
    where = "lock " + p + ", which another run may hold";
    return fs_.lock(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

FileInfo Channels::look(std::string_view path, bool directory) {
  std::string where = "look for " + std::string(path);
  check_interrupt("", where);
  try {
    std::string p = normalise(path);
    // A path ending in a backslash names the directory itself.
    if (directory && p.back() != '\\') p += '\\';
    where = "look for " + p;
    return fs_.stat(p);
  } catch (const DosError& e) {
    fail(e, where);
  }
}

FileInfo Channels::stat(std::string_view path) { return look(path, false); }

FileInfo Channels::stat_directory(std::string_view directory) { return look(directory, true); }

bool Channels::exists(std::string_view path) { return stat(path).exists; }

}  // namespace listomat

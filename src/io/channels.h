// Open files on numbered channels 1 to 255, as every Part uses them: opening
// in one of four modes, text lines read and written by the board's rules
// (CR LF line ends, Ctrl-Z ends the data, NULs dropped), fixed-length records,
// and renaming and deleting by DOS path. Paths are normalised here against the
// DOS current directory before they reach the file system.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/dos_error.h"
#include "io/dos_path.h"
#include "io/file_system.h"

namespace listomat {

constexpr std::size_t kMaxLineLength = 32766;

class Channels {
 public:
  Channels(FileSystem& fs, DosCwd cwd);
  ~Channels();

  // Opens `path` on `channel`. "File already open" when the channel is in use
  // or the file is open on another channel and either opening writes.
  void open(int channel, std::string_view path, OpenMode mode, std::size_t record_length = 0);
  // Finishes the file on the channel (a file written is moved over its name).
  void close(int channel);
  // Drops the file on the channel without finishing it; never fails.
  void discard(int channel) noexcept;
  void close_all();
  // At a stop or failure: files opened for writing are dropped (their names
  // keep what they held), all others are closed. Never fails.
  void shut_down() noexcept;
  bool is_open(int channel) const;
  // The normalised DOS path of the file on the channel.
  const std::string& path_of(int channel) const;

  // True when no byte is left to read or the next one is a Ctrl-Z.
  bool at_end(int channel);
  // One line without its line end; "Input past end of file" at the end.
  std::string read_line(int channel);
  // Everything left up to the end of the data, as bytes.
  std::string read_rest(int channel);
  void write_line(int channel, std::string_view text);
  void write(int channel, std::string_view text);
  // Record access: writes `bytes` at byte `position`, on disk before it
  // returns when `durable`.
  void write_at(int channel, std::uint64_t position, std::string_view bytes, bool durable);

  // Record `number` (from 1), zero-filled past the end of the file.
  std::string read_record(int channel, std::uint64_t number);
  std::uint64_t length(int channel);

  void rename(std::string_view from, std::string_view to);
  void remove(std::string_view path);
  bool exists(std::string_view path);
  // Locks a file or directory for as long as the returned object lives.
  std::unique_ptr<Lock> lock(std::string_view path);

  std::string normalise(std::string_view path) const;
  const DosCwd& cwd() const { return cwd_; }
  FileSystem& file_system() { return fs_; }

 private:
  struct Channel;
  Channel& get(int channel, const char* operation);
  // True when `path` is open on some channel (only counting channels that
  // write, when `for_writing_only`).
  bool open_on_a_channel(const std::string& path, bool for_writing_only = false) const;
  bool fill(Channel& c);
  [[noreturn]] void fail(const DosError& error, const std::string& where);

  FileSystem& fs_;
  DosCwd cwd_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
};

// Set from a signal handler: the next file operation fails with "Interrupted".
void request_interrupt(int signal_number) noexcept;
// The signal that asked for the interrupt, or 0.
int interrupt_signal() noexcept;

}  // namespace listomat

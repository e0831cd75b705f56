// Open files on numbered channels 1 to 255: opening in one of five modes,
// text lines read and written by the board's line rules (CR LF line ends,
// Ctrl-Z ends the data, NULs dropped), fixed-length records, and renaming and
// deleting by DOS path. Paths are normalised here against the DOS current
// directory before they reach the file system.
//
// This layer decides what reaches the disk when: a file opened for writing is
// written under a hidden name, flushed, and moved over its own name only when
// its channel is closed, then its directory is flushed; so no half-written
// file is ever found under a name, whatever happens to the run or the machine.
//
// A Channels object is used from one thread only: each area prepared ahead
// has its own, over the one file system.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/content.h"
#include "io/dos_error.h"
#include "io/dos_path.h"
#include "io/file_system.h"
#include "io/interrupt.h"

namespace listomat {

constexpr std::size_t kMaxLineLength = 32766;
constexpr char kCtrlZ = '\x1a';

class BytesInMemory;

enum class ChannelMode {
  Read,    // missing file: "File not found"
  Write,   // created or replaced; the new contents take the name at close()
  Append,  // created when missing; written at the end (from a Ctrl-Z among
           // the last 128 bytes); flushed at close
  Record,  // an existing file, read and written in place
  // The run's own files (the chunks, a new listing under its hidden name):
  // made anew and written in place, flushed only when asked (flush_to_disk).
  // Whatever lay under a DOS name is removed first; a hidden name must be
  // free ("File already exists").
  Scratch,
};

class Channels {
 public:
  // A channel's buffer: what is read at a time, and what is written at a
  // time; a text of this size or more is written as it lies.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  Channels(FileSystem& fs, DosCwd cwd);
  ~Channels();

  // Opens `path` on `channel`. "File already open" when the channel is in use
  // or the file is open on another channel and either opening writes; "Path/
  // File access error" for a name that is not a regular file. A file written
  // (ChannelMode::Write) goes under its hidden name ".~NAME.lmtmp" until it
  // is closed: "File already exists" when that name is taken, which the run
  // never takes over (open_write names another).
  void open(int channel, std::string_view path, ChannelMode mode, std::size_t record_length = 0);
  // Opens `path` for writing under the hidden name `temporary` beside it
  // (one that free_hidden_name gave).
  void open_write(int channel, std::string_view path, std::string_view temporary);
  // The first of ".~NAME.TAG", ".~NAME.TAG1" ... ".~NAME.TAG9" beside `path`
  // (from ".~NAME.TAGk" on for `first` k, ten in all) that no file has: the
  // run's own files never go under a name that holds a file it does not
  // know, an operator's or another run's. "File already exists" when all
  // are taken.
  std::string free_hidden_name(std::string_view path, std::string_view tag, int first = 0);
  // Finishes the file on the channel. A file written takes its name now:
  // over what the name held with Replace::Yes; with Replace::No it fails with
  // "File already exists" when the name was taken meanwhile, and the new
  // bytes are dropped.
  void close(int channel, Replace replace = Replace::Yes);
  // Finishes a file being written under its hidden name (on disk, with the
  // owner and permissions it is to keep) and gives it no name: a rename of
  // the hidden name does that later.
  void close_unnamed(int channel);
  // Closes a file read or rewritten in place without putting its last
  // changes on disk, for a file that is removed next.
  void close_without_flush(int channel);
  // A file being written: its bytes go to disk now, with the owner and
  // permissions it is to keep, so that close() has only its name left to
  // give it and the caller may look around just before. A scratch file so
  // flushed may be given a name by a rename afterwards.
  void flush_to_disk(int channel);
  // Drops the file on the channel without finishing it (a file written leaves
  // its name as it was); never fails.
  void discard(int channel) noexcept;
  void close_all();
  // At a stop or failure: files opened for writing are dropped (their names
  // keep what they held), all others are closed. Never fails.
  void shut_down() noexcept;
  bool is_open(int channel) const;
  // The normalised DOS path of the file on the channel; "Bad file name" for a
  // channel that is not open.
  const std::string& path_of(int channel) const;
  // A file being written takes the owner and permissions of `like` when it
  // takes its name (by default those of the file it replaces, if any).
  void keep_attributes_of(int channel, const FileInfo& like);

  // Opens for reading bytes kept in memory (a copy of a file written)
  // under the name of the file they are a copy of: read by the same line
  // rules as the file itself, with no file operation.
  void open_copy(int channel, std::string_view path, std::string bytes);
  // The same for bytes the caller keeps, unchanged, until the channel goes.
  void open_view(int channel, std::string_view path, std::string_view bytes);

  // While held, a pending interrupt does not stop file operations: the
  // put-back of an area cut short must run after an interrupt too.
  void hold_interrupts(bool held) { interrupts_held_ = held; }

  // True when no byte is left to read or the next one is a Ctrl-Z.
  bool at_end(int channel);
  // One line without its line end; "Input past end of file" at the end.
  std::string read_line(int channel);
  // The LF bytes that ended no line (a line ends at CR only) and so stand
  // in the lines read so far, but those right after a CR.
  std::uint64_t line_feeds_kept(int channel);
  // The same into `line`, whose buffer is used again.
  void read_line(int channel, std::string& line);
  // What the file on a channel open for reading holds: every byte of it, the
  // rest read now if reading stopped before its end (at a Ctrl-Z, say).
  Content content(int channel);
  // What the file `path` holds, read whole on no channel.
  Content content_of_file(std::string_view path);
  // Everything left up to the end of the data, as bytes; at most `limit`
  // bytes are read.
  std::string read_rest(int channel, std::size_t limit = SIZE_MAX);
  // At the end of the data: fails with "Data follows a Ctrl-Z" when anything
  // but more Ctrl-Z bytes follows the Ctrl-Z that ended it.
  void check_nothing_after_ctrl_z(int channel);
  // Up to n bytes as they lie in the file, Ctrl-Z and all; 0 at its end.
  std::size_t read_raw(int channel, char* buf, std::size_t n);
  // Every byte left on the channel the same way, Ctrl-Z and all, up to at
  // least `limit` bytes.
  std::string read_raw_all(int channel, std::size_t limit = SIZE_MAX);
  void write_line(int channel, std::string_view text);
  void write(int channel, std::string_view text);
  // `bytes` more bytes are in the file already where the channel writes
  // next (written through another opening of the file): what waits in the
  // buffer goes out, and writing goes on after them.
  void skip(int channel, std::uint64_t bytes);
  // Cuts the file written on the channel to `length` bytes.
  void truncate(int channel, std::uint64_t length);
  // Record access: writes `bytes` at byte `position`, on disk before it
  // returns when `durable`.
  void write_at(int channel, std::uint64_t position, std::string_view bytes, bool durable);

  // `count` records from record `first` (from 1) on, in one read,
  // zero-filled past the end of the file.
  std::string read_records(int channel, std::uint64_t first, std::size_t count);
  std::uint64_t length(int channel);

  // Renames, and flushes the directory unless a later flush of the same
  // directory is to cover it (Flush::Later). With Replace::No, "File already
  // exists" when `to` is taken.
  enum class Flush { Now, Later };
  // `vet`, when given, is shown what the two names reach, as the rename's own
  // look found them, and may refuse the rename by throwing.
  void rename(std::string_view from, std::string_view to, Replace replace = Replace::No,
              Flush flush = Flush::Now, const FileSystem::RenameVet& vet = {});
  // Swaps the files two names in one directory reach, in one step (see
  // FileSystem::exchange), and flushes the directory unless Flush::Later;
  // false, with nothing changed, where the file system cannot swap names. A
  // file open on a channel is never swapped away; `also`, when given, is
  // shown what the two names reach, as the exchange's own look found them.
  bool exchange(std::string_view a, std::string_view b, Flush flush = Flush::Now,
                const FileSystem::RenameVet& also = {});
  // Gives the file `from` the further name `to` and flushes the directory;
  // "File already exists" when `to` is taken.
  void link(std::string_view from, std::string_view to);
  // Adds `bytes` at the end of the file in one write, after whatever other
  // openings wrote to it meanwhile, as a board adds an upload, and puts
  // them on disk.
  void append_to(std::string_view path, std::string_view bytes);
  void sync_directory_of(std::string_view path);
  // The same flush, made later and on any thread: the file system's own,
  // through no channel. Its failure names the directory as the flush here
  // would; an interrupt does not keep it from being made.
  std::function<void()> directory_flush_of(std::string_view path);
  void remove(std::string_view path);
  bool exists(std::string_view path);
  FileInfo stat(std::string_view path);
  // What a directory is on the host, found as the directories on the way to
  // a file are (its name is not looked up among the others beside it).
  FileInfo stat_directory(std::string_view directory);
  // Locks a file or directory for as long as the returned object lives.
  std::unique_ptr<Lock> lock(std::string_view path);

  std::string normalise(std::string_view path) const;
  const DosCwd& cwd() const { return cwd_; }
  FileSystem& file_system() { return fs_; }

 private:
  struct Channel;
  Channel& get(int channel, const char* operation);
  // True when the host file `who` is open on some channel (only counting
  // channels that write, when `writers_only`).
  bool open_on_a_channel(const FileInfo& who, bool writers_only = false) const;
  bool fill(Channel& c);
  FileInfo look(std::string_view path, bool directory);
  void open_channel(int channel, std::string_view path, ChannelMode mode,
                    std::size_t record_length, std::string_view temporary);
  void open_file(Channel& c, const std::string& dos);
  void open_in_memory(int channel, std::string_view path, std::unique_ptr<BytesInMemory> bytes);
  void flush_out(Channel& c);
  // Removes a file this layer made (a new file under its hidden name), if it
  // is there; one that cannot go is left for the record to name.
  void remove_made(const std::string& path) noexcept;
  // On a channel open for writing, once what waits in its buffer is out:
  // `change` acts on it, and its file is then no longer on disk as it was.
  template <typename Change>
  void change_written(int channel, Change change);
  void check_interrupt(std::string_view operation, const std::string& path) const;
  [[noreturn]] void fail(const DosError& error, const std::string& where);

  FileSystem& fs_;
  DosCwd cwd_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
  std::unique_ptr<char[]> whole_;  // content_of_file's buffer, kept for the next
  bool interrupts_held_ = false;
};

// Holds a pending interrupt off the channels for as long as it lives.
class InterruptsHeld {
 public:
  explicit InterruptsHeld(Channels& channels) : channels_(channels) {
    channels_.hold_interrupts(true);
  }
  ~InterruptsHeld() { channels_.hold_interrupts(false); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  Channels& channels_;
};

}  // namespace listomat

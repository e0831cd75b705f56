// The in-progress record LISTOMAT.RUN in the base directory: a slot of it
// names each area in flight, from just before its new listing is written
// until the area has landed, and one names the master list while it is
// written under its hidden name (see progress_slot.h). What a slot says is
// on disk before the step it covers, so a run killed or cut off leaves the
// record, and the next run makes whole what it names before its walk.
//
// Used from several threads (areas prepared ahead write their slots while
// the run goes on): the slots and their channel are guarded by `mutex_`;
// the flushes of the record by `flush_mutex_`, taken before `mutex_` when
// both are. The slots written while a flush is made share the next one, so
// areas written at once cost the disk one flush for all of them; a slot
// written for later (write_in_group()) shares the flush of every slot
// written before it is needed on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/progress_slot.h"
#include "io/channels.h"
#include "io/mutex.h"

namespace listomat {

class ProgressRecord {
 public:
  // A record of `slots` slots (more when one left over needs more). It is
  // written whatever interrupt waits: it must be on disk before a listing
  // moves, and a put-back after an interrupt writes it too.
  ProgressRecord(FileSystem& fs, const DosCwd& cwd, std::string path, std::size_t slots);

  // A slot nobody holds, taken until clear(); throws std::logic_error when
  // there is none.
  int take_slot() EXCLUDES(mutex_);
  // Writes `slot`'s entry, on disk before it returns. The first write of the
  // run writes the whole record under LISTOMAT.NEW and gives it its name, so
  // a record left over is replaced in one step.
  void write(int slot, const ProgressSlot& entry) EXCLUDES(mutex_, flush_mutex_);
  // Writes `slot`'s entry in place without waiting for it to reach the
  // disk, and returns the write's number: it is on disk once make_durable()
  // of that number has returned, or a flush of the group made it so first.
  // The first write of the run is on disk before it returns, as write()'s.
  std::uint64_t write_in_group(int slot, const ProgressSlot& entry)
      EXCLUDES(mutex_, flush_mutex_);
  // Puts every slot written up to write number `written` on disk: at once
  // when they are already, else with one flush for all written since the
  // last.
  void make_durable(std::uint64_t written) EXCLUDES(mutex_, flush_mutex_);
  // Empties the slot once what it names is done with, and frees it; without
  // a flush: a slot that outlives a power cut names files the next run knows
  // by what they hold.
  void clear(int slot) EXCLUDES(mutex_);
  // This run knows the slot's area to be whole again (a put-back made it
  // so); it is emptied on disk when the record goes.
  void forget(int slot) EXCLUDES(mutex_);

  // At start-up: what a record left by an interrupted run names, with the
  // slots this run keeps them in, or nothing when there is no record. The
  // file stays until remove().
  std::optional<std::vector<std::pair<int, ProgressSlot>>> read_left_over() EXCLUDES(mutex_);
  // Lets the record go and removes its file.
  void remove() EXCLUDES(mutex_, flush_mutex_);
  // At a stop: removes the file when this run wrote it and nothing it names
  // is left unfinished; a record this run did not write belongs to another
  // run, or to an interrupted one that the next run must still recover.
  // Never throws.
  void remove_if_done() noexcept EXCLUDES(mutex_, flush_mutex_);

  // The file the whole record is first written to, beside it.
  std::string new_record_path() const;

 private:
  void write_whole() REQUIRES(mutex_);
  // Writes the slot in place; its write's number, or 0 for one on disk now.
  std::uint64_t write_in_place(int slot, const ProgressSlot& entry, bool flush)
      EXCLUDES(mutex_);

  Mutex flush_mutex_;
  // The record opened once more, for its flushes, made without `mutex_`.
  std::unique_ptr<File> flushing_ GUARDED_BY(flush_mutex_);
  std::uint64_t flushed_ GUARDED_BY(flush_mutex_) = 0;  // writes on disk
  Mutex mutex_;
  std::uint64_t writes_ GUARDED_BY(mutex_) = 0;  // slots written in place so far
  Channels channels_ GUARDED_BY(mutex_);
  const std::string path_;
  std::vector<std::string> slots_ GUARDED_BY(mutex_);
  std::vector<bool> taken_ GUARDED_BY(mutex_);
  bool written_ GUARDED_BY(mutex_) = false;  // this run has written the file
};

}  // namespace listomat

// The naming of an area's new listing. It lies written and flushed under a
// hidden name beside the listing, and takes the listing's name in one step:
// the two names swap, so SFFILES.BBS never names anything but a whole
// listing, and the file that held the name comes back under the hidden one,
// with every byte any node wrote into it, by any descriptor, up to that
// instant. What came back is then compared with what the new listing was
// made from. When it holds more, or holds it changed, the next listing is
// made from it together with whatever the run had taken in before, and
// named the same way, round after round until nothing more came; a board
// that never stops writing ends after a bounded number of rounds, with what
// came last added at the end of the listing, unsorted. The file the first
// round gave back, the listing as it stood when the sorted one took its
// place, becomes FILE_LST.OLD under the backup policy.
//
// Where the file system cannot swap names, the listing is given a further
// hidden name first (a hard link, else a copy of its bytes) and the new
// listing renamed over it: what a copy was made from is then all that comes
// back.
//
// Before each step the in-progress record's slot names what it needs, so a
// run cut off at any moment leaves the next one what put_back.h needs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "board/area_names.h"
#include "board/progress_record.h"
#include "board/progress_slot.h"
#include "console/console.h"
#include "io/channels.h"
#include "io/content.h"

namespace listomat {

struct NamingJob {
  Channels& channels;
  Console& console;
  ProgressRecord& record;
  const AreaNames& names;
  long area = 0;         // for the lines printed
  int slot_index = -1;   // the area's slot of the record
  ProgressSlot& slot;    // what it says, updated before each step
  FileInfo like;         // the listing's owner and mode, for each new one
  bool keep_old_backups = false;  // the backup policy NO
  long header_lines = 0;
  // The next listing to name, made from what the name held with what the
  // run had taken in: the turn sorts it, a put-back takes it as it stands.
  std::function<std::string(std::string base)> make;
  // Shown what the new listing and the listing are, as the first naming's
  // own look finds them; it may refuse the naming by throwing.
  FileSystem::RenameVet first_look = {};
  // The flush of the directory that makes the naming durable is left to the
  // caller (Named::flush), to be made beside other work: the turn's.
  bool flush_later = false;
};

struct Named {
  std::string listing;  // what the name holds now, as far as the run made it and has it
  int rounds = 0;       // namings made
  long lines_taken_in = 0;
  // With `flush_later`: the flush still to make, on any thread, before the
  // naming is durable and its slot may go.
  std::function<void()> flush;
};

// The turn's naming: the new listing lies under `hidden`, flushed, and the
// slot on disk names it (`bytes`, when the run still has them) and
// `expected`, what the file under the listing's name held when the listing
// was made from it. The file that comes back first becomes FILE_LST.OLD.
Named name_new_listing(NamingJob& job, const std::string& hidden,
                       std::optional<std::string> bytes, const Content& expected);

// A put-back's naming: the name holds `under`, which `next` is to replace
// (every entry of `under` is in it); `old`, when not empty, is the hidden
// file to become FILE_LST.OLD. What `under` comes back as goes.
Named name_in_place_of(NamingJob& job, std::string under, std::string next,
                       const std::string& old);

// The hidden file `old`, the listing as it stood before the night, becomes
// FILE_LST.OLD: over last night's, or under the policy NO (`keep_old`) beside
// one that appeared meanwhile, under a name of its own that a warning gives.
// Not flushed: the flush of the directory that follows covers it.
void make_backup(Channels& channels, Console& console, const AreaNames& names,
                 const std::string& old, bool keep_old);

// The bytes of the file `path` as they lie, Ctrl-Z and all.
std::string bytes_of(Channels& channels, const std::string& path);

// The name a new listing sorted ahead is written under before its slot is
// on disk (".~SFFILES.BBS.lmnew"): it is never named from there.
std::string staged_name(Channels& channels, const AreaNames& names);
// Removes a new listing left under that name by a power cut that took its
// slot: it holds a sorting of what the listing held, never named.
void remove_unnamed_staged(Channels& channels, const AreaNames& names);

// Writes `bytes` under the hidden name `hidden` beside the listing, flushed,
// with the owner and mode of `like`; no name is given to it.
void write_hidden(Channels& channels, const AreaNames& names, const std::string& hidden,
                  const std::string& bytes, const FileInfo& like);

// The bytes `now` holds beyond `before`, when it begins with exactly what
// `before` describes; nothing when it does not.
std::optional<std::string> grown_from(const std::string& now, const Content& before);

}  // namespace listomat

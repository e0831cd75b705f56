#include "resort/put_back.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "resort/entry_diff.h"
#include "resort/naming.h"

namespace listomat {

namespace {

// A file the slot names, as it lies now.
struct Held {
  std::string path;
  std::string bytes;
};

// What the names the slot knows hold now.
struct Look {
  std::optional<std::string> listing;
  std::vector<Held> hidden;  // the hidden files it names that are there, but the old listing
  std::optional<Held> old;   // the old listing's, from a second naming on
};

Look look_at(Channels& ch, const AreaNames& names, const ProgressSlot& slot) {
  Look look;
  if (ch.exists(names.listing)) look.listing = bytes_of(ch, names.listing);
  for (const std::string& name : slot.writing) {
    const std::string path = names.beside(name);
    if (!ch.exists(path)) continue;
    Held held{path, bytes_of(ch, path)};
    if (name == slot.old) {
      look.old = std::move(held);
    } else {
      look.hidden.push_back(std::move(held));
    }
  }
  return look;
}

// A file whose entries the listing must hold, and what it was made from:
// only what it holds beyond that came into it.
struct Take {
  const Held* file = nullptr;
  std::string base;
};

// What a put-back does: the entries of `take` that came into them and that
// the listing lacks go into it, `backup` becomes FILE_LST.OLD, and a listing
// missing gets `restore` back under its name; every other file the slot
// names goes.
struct Plan {
  std::vector<Take> take;
  const Held* backup = nullptr;
  const Held* restore = nullptr;
  // The listing as it stood when the new one took its place, changed in
  // place before that: the listing is made anew from it, with what the
  // board added since.
  const Held* instead = nullptr;
};

// The bytes of what the slot says the name held when the new listing was
// made from it, where a file still begins with them.
std::optional<std::string> listing_read(const ProgressSlot& slot, const Look& look) {
  const auto prefix = [&](const std::string& bytes) -> std::optional<std::string> {
    if (!grown_from(bytes, *slot.listing)) return std::nullopt;
    return bytes.substr(0, static_cast<std::size_t>(slot.listing->size));
  };
  if (look.listing) {
    if (auto read = prefix(*look.listing)) return read;
  }
  for (const Held& held : look.hidden) {
    if (auto read = prefix(held.bytes)) return read;
  }
  return std::nullopt;
}

// The listing never left its name: what the names hold tells whether the
// new listing took it.
Plan plan_in_place(const ProgressSlot& slot, const Look& look) {
  Plan p;
  const bool named = look.listing && grown_from(*look.listing, *slot.sorted);
  // What came into a file beyond the listing read, where its bytes are
  // known; else beyond the new listing, whose entries are the read one's,
  // or beyond the listing as it stands.
  const std::optional<std::string> read = listing_read(slot, look);
  const std::string base =
      read ? *read
      : named ? look.listing->substr(0, static_cast<std::size_t>(slot.sorted->size))
              : look.listing.value_or(std::string());
  const Held* sorted = nullptr;
  // A listing sorted already holds what its new listing holds: whether or
  // not the new one took the name, a hidden file holding it is one more copy.
  const bool sorted_already = *slot.listing == *slot.sorted;
  // The new listing's bytes, where the name holds them.
  const std::string_view new_listing =
      named ? std::string_view(*look.listing).substr(0, static_cast<std::size_t>(slot.sorted->size))
            : std::string_view();
  for (const Held& held : look.hidden) {
    const bool is_sorted = content_of(held.bytes) == *slot.sorted;
    const bool grown = grown_from(held.bytes, *slot.listing).has_value();
    // A new listing cut off as it was written, where the name holds it whole
    // (as it does for a listing sorted already, whatever was named).
    if (named && held.bytes.size() < new_listing.size() &&
        new_listing.substr(0, held.bytes.size()) == held.bytes) {
      continue;
    }
    // Once the new listing has the name, a hidden file holds what came back.
    if ((named && !(is_sorted && sorted_already)) || (!is_sorted && grown)) {
      // The first naming's changed in place: only a new listing that holds
      // other bytes than the one read proves it came back, flushed before.
      if (named && !grown && !sorted_already && !slot.taking_in && p.instead == nullptr) {
        p.instead = &held;
        continue;
      }
      p.take.push_back({&held, base});
      if (!slot.taking_in && p.backup == nullptr) p.backup = &held;
    } else if (is_sorted) {
      sorted = &held;
      // Lines taken in from an earlier naming of the turn are only there.
      if (slot.taking_in) p.take.push_back({&held, base});
    }
  }
  if (look.old) p.backup = &*look.old;
  if (!look.listing) {
    // Anything the run held of it is better than nothing.
    p.restore = p.backup != nullptr      ? p.backup
                : !p.take.empty()        ? p.take.front().file
                : sorted != nullptr      ? sorted
                : !look.hidden.empty()   ? &look.hidden.front()
                                         : nullptr;
  }
  return p;
}

// The form before: the listing moved aside to FILE_LST.OLD, and a listing an
// upload made meanwhile was set aside. Its sorted listing under the name,
// or the listing that never moved, is whole; anything else under the name
// is an upload, joined to the backup with the uploads set aside.
struct Earlier {
  bool whole_as_it_stands = false;
  bool restore_backup = false;
  std::vector<Held> uploads;  // set aside, holding what the slot says
  std::vector<std::string> left;  // under an upload's name, holding something else
  bool keep_backup_aside = false;
};

Earlier plan_moved(Channels& ch, const AreaNames& names, const ProgressSlot& slot,
                   const Look& look) {
  Earlier e;
  for (const ProgressSlot::Upload& upload : slot.uploads) {
    const std::string path = names.beside(upload.name);
    if (!ch.exists(path)) continue;
    std::string bytes = bytes_of(ch, path);
    if (content_of(bytes) == upload.content) {
      e.uploads.push_back({path, std::move(bytes)});
    } else {
      e.left.push_back(path);
    }
  }
  if (!look.listing) {
    e.restore_backup = true;
    return e;
  }
  const auto holds = [&](const std::optional<Content>& c) {
    return c && grown_from(*look.listing, *c).has_value();
  };
  if (slot.form == ProgressSlot::Form::Names || holds(slot.sorted) || holds(slot.listing)) {
    e.whole_as_it_stands = true;
    if (!holds(slot.sorted)) {  // beside one that never moved, they stay
      for (const Held& u : e.uploads) e.left.push_back(u.path);
      e.uploads.clear();
    }
  }
  return e;
}

class PuttingBack {
 public:
  PuttingBack(Channels& ch, Console& console, ProgressRecord& record, int slot_index,
           ProgressSlot& slot, const PutBackSettings& settings)
      : ch_(ch), console_(console), record_(record), slot_index_(slot_index), slot_(slot),
        settings_(settings), names_(slot.directory) {}

  PutBack run();

 private:
  PutBack in_place(const Look& look);
  PutBack moved(const Look& look);
  PutBack numbered(const Look& look);
  void add_entries(std::string listing, const std::vector<Beyond>& files);
  void restore_from(const std::string& path);
  void remove_the_rest(const std::vector<std::string>& kept,
                       const std::vector<std::string>& also = {});
  NamingJob job(const std::function<std::string(std::string)>& make);

  Channels& ch_;
  Console& console_;
  ProgressRecord& record_;
  int slot_index_;
  ProgressSlot& slot_;
  const PutBackSettings& settings_;
  const AreaNames names_;
  long taken_ = 0;   // lines taken in
  std::string listing_;  // the listing's DOS path, for the lines
};

PutBack PuttingBack::run() {
  listing_ = ch_.normalise(names_.listing);
  const Look look = look_at(ch_, names_, slot_);
  switch (slot_.form) {
    case ProgressSlot::Form::Kept: return in_place(look);
    case ProgressSlot::Form::Moved:
    case ProgressSlot::Form::Names: return moved(look);
    case ProgressSlot::Form::Numbers: return numbered(look);
  }
  return {};
}

NamingJob PuttingBack::job(const std::function<std::string(std::string)>& make) {
  return NamingJob{ch_,      console_, record_, names_, slot_.area, slot_index_, slot_,
                   ch_.stat(names_.listing), settings_.keep_old_backups,
                   settings_.header_lines, make};
}

// The entries of `files` that the listing lacks go in at its end, as the
// board adds an upload; a listing whose data ends at a Ctrl-Z is written
// anew with them, so none is hidden behind it.
void PuttingBack::add_entries(std::string listing, const std::vector<Beyond>& files) {
  const std::string lines =
      entries_missing(ch_, names_.listing, files, listing, settings_.header_lines);
  if (lines.empty()) return;
  taken_ += lines_in(ch_, names_.listing, lines);
  if (listing.empty() || listing.back() != kCtrlZ) {
    ch_.append_to(names_.listing, lines);
    return;
  }
  NamingJob naming = job([](std::string base) { return base; });
  std::string next = joined(listing, lines);
  name_in_place_of(naming, std::move(listing), std::move(next), std::string());
}

PutBack PuttingBack::in_place(const Look& look) {
  const Plan p = plan_in_place(slot_, look);
  PutBack s{true, false, listing_ + " is whole."};
  std::string listing = look.listing.value_or(std::string());
  if (p.instead != nullptr) {
    // The board's listing as it changed it, with what it added since.
    std::string next = joined(p.instead->bytes,
                              std::string_view(listing).substr(static_cast<std::size_t>(slot_.sorted->size)));
    NamingJob naming = job([](std::string base) { return base; });
    name_in_place_of(naming, listing, std::move(next), p.instead->path);
    remove_the_rest({});
    return {true, true, listing_ + " is whole again, as the board changed it during the run.", {}};
  }
  if (p.restore != nullptr) {
    ch_.rename(p.restore->path, names_.listing, Replace::No, Channels::Flush::Later);
    listing = p.restore->bytes;
    s = {true, true, "Restored " + listing_ + " from " + p.restore->path + "."};
  } else if (!look.listing) {
    s.line = listing_ + " is missing, and nothing the run wrote holds it.";
  }
  std::vector<Beyond> files;
  for (const Take& t : p.take) {
    if (t.file != p.restore) files.push_back({t.file->bytes, t.base});
  }
  if (look.listing || p.restore != nullptr) add_entries(listing, files);
  if (taken_ > 0) {
    s.acted = true;
    s.line = listing_ + " is whole; " + std::to_string(taken_) +
             (taken_ == 1 ? " entry" : " entries") + " written during the run taken in.";
  }
  std::vector<std::string> kept;
  if (p.backup != nullptr && p.backup != p.restore) {
    // Its entries are all in the listing now: where it cannot become the
    // backup, it goes with the rest.
    try {
      make_backup(ch_, console_, names_, p.backup->path, settings_.keep_old_backups);
      kept.push_back(p.backup->path);
    } catch (const DosError& e) {
      if (e.failure() == DosFailure::Interrupted) throw;
      s.acted = true;
      s.line += " " + ch_.normalise(names_.backup) + " stays as it was (" + e.describe() + ").";
    }
  }
  if (p.restore != nullptr) kept.push_back(p.restore->path);
  remove_the_rest(kept);
  return s;
}

PutBack PuttingBack::moved(const Look& look) {
  const Earlier e = plan_moved(ch_, names_, slot_, look);
  PutBack s{true, !e.left.empty(), listing_ + " is whole."};
  std::vector<Beyond> uploads;
  std::vector<std::string> done;  // uploads whose lines the listing now holds
  for (const Held& u : e.uploads) {
    uploads.push_back({u.bytes, std::string(), false});
    done.push_back(u.path);
  }
  const std::string backup = ch_.normalise(names_.backup);
  const bool backup_there = ch_.exists(names_.backup);
  if (e.restore_backup && backup_there) {
    restore_from(names_.backup);
    s = {true, true, "Restored " + listing_ + " from " + backup + "."};
    add_entries(bytes_of(ch_, names_.listing), uploads);
  } else if (!e.whole_as_it_stands && backup_there) {
    // An upload made a listing of its own after the move: the backup, each
    // upload set aside and it, in order.
    std::string next = bytes_of(ch_, names_.backup);
    for (const Beyond& u : uploads) next = joined(std::move(next), u.file);
    next = joined(std::move(next), *look.listing);
    taken_ += lines_in(ch_, names_.listing, *look.listing);
    for (const Beyond& u : uploads) taken_ += lines_in(ch_, names_.listing, u.file);
    NamingJob naming = job([](std::string base) { return base; });
    name_in_place_of(naming, *look.listing, std::move(next), std::string());
    s = {true, true, "Restored " + listing_ + " from " + backup + "."};
  } else if (!e.whole_as_it_stands) {
    // Nothing to join them to: every file stays as it is.
    s.line = listing_ + (look.listing ? " stands as it is" : " is missing") +
             ", and its backup is not there.";
    done.clear();
  }
  if (taken_ > 0) {
    s.line += " " + std::to_string(taken_) + (taken_ == 1 ? " line" : " lines") +
              " uploaded meanwhile taken in.";
  }
  std::vector<std::string> kept = e.left;
  for (const Held& u : e.uploads) {
    if (std::find(done.begin(), done.end(), u.path) == done.end()) kept.push_back(u.path);
  }
  for (const std::string& path : kept) s.line += " " + path + " is kept as it is.";
  s.acted = s.acted || !kept.empty();
  remove_the_rest(kept, done);
  return s;
}

// The form before that: files known by their numbers, which a copied board
// no longer has. A listing whose number it does not know cannot be told
// from an upload: both are kept, the backup under a name of its own.
PutBack PuttingBack::numbered(const Look& look) {
  PutBack s{true, false, listing_ + " is whole."};
  if (!look.listing) {
    restore_from(names_.backup);
    s = {true, true, "Restored " + listing_ + " from " + ch_.normalise(names_.backup) + "."};
  } else {
    const FileId id = ch_.stat(names_.listing).id;
    if (!(id == slot_.sorted_number) && !(id == slot_.listing_number) &&
        ch_.exists(names_.backup)) {
      const std::string aside = ch_.free_hidden_name(names_.backup, "kept", 1);
      ch_.rename(names_.backup, aside);
      s = {true, true, listing_ + " cannot be told from an upload: both are kept, " +
                           ch_.normalise(names_.backup) + " as " + aside + "."};
    }
  }
  remove_the_rest({});
  return s;
}

// The listing is missing: the file goes back under its name, as a hard link
// where it can (which needs no free space), else as a copy.
void PuttingBack::restore_from(const std::string& path) {
  try {
    ch_.link(path, names_.listing);
  } catch (const DosError& e) {
    if (e.failure() == DosFailure::FileAlreadyExists || e.failure() == DosFailure::Interrupted ||
        e.effect_may_have_happened()) {
      throw;
    }
    const std::string hidden = ch_.free_hidden_name(names_.listing, "lmtmp");
    slot_.writing.push_back(last_component(hidden));
    record_.write(slot_index_, slot_);
    write_hidden(ch_, names_, hidden, bytes_of(ch_, path), ch_.stat(path));
    ch_.rename(hidden, names_.listing, Replace::No);
  }
}

// Whatever the area was writing goes, and `also`, for good before the
// record lets go of the slot that names them: one a power cut brought back
// would be nobody's.
void PuttingBack::remove_the_rest(const std::vector<std::string>& kept,
                               const std::vector<std::string>& also) {
  std::vector<std::string> paths = also;
  for (const std::string& name : slot_.writing) paths.push_back(names_.beside(name));
  for (const std::string& path : paths) {
    if (std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
    if (ch_.exists(path)) ch_.remove(path);
  }
  ch_.sync_directory_of(names_.listing);
}

}  // namespace

PutBack put_back_area(Channels& ch, Console& console, ProgressRecord& record, int slot_index,
                    ProgressSlot& slot, const PutBackSettings& settings) noexcept {
  InterruptsHeld held(ch);
  for (int c : channel::kAreaChannels) ch.discard(c);
  PutBack result;
  try {
    result = PuttingBack(ch, console, record, slot_index, slot, settings).run();
  } catch (...) {
    result.whole = false;
    result.acted = true;
    result.failure = std::current_exception();
    try {
      std::string why;
      try {
        throw;
      } catch (const DosError& error) {
        why = " (" + error.describe() + ")";
      } catch (const std::exception& error) {
        why = std::string(" (") + error.what() + ")";
      } catch (...) {
      }
      result.line = "Could not make " + AreaNames(slot.directory).listing + " whole" + why +
                    ": the next run tries again.";
    } catch (...) {
      // Out of memory for the words: the failure itself still goes up.
    }
  }
  for (int c : channel::kAreaChannels) ch.discard(c);
  remove_area_temporaries(ch, slot.directory, settings);
  return result;
}

void remove_area_temporaries(Channels& ch, const std::string& directory,
                             const PutBackSettings& settings) noexcept {
  InterruptsHeld held(ch);
  const AreaNames names(directory);
  for (const std::string& temporary :
       {names.repass, settings.chunk_files[0], settings.chunk_files[1]}) {
    try {
      if (ch.exists(temporary)) ch.remove(temporary);
    } catch (...) {
      // A leftover temporary is replaced at the next run.
    }
  }
}

void remove_master_leftovers(Channels& ch, const ProgressSlot& slot) noexcept {
  InterruptsHeld held(ch);
  const std::string directory = slot.master.substr(0, slot.master.rfind('\\') + 1);
  try {
    for (const std::string& name : slot.writing) {
      if (ch.exists(directory + name)) ch.remove(directory + name);
    }
    ch.sync_directory_of(slot.master);
  } catch (...) {
    // Once the record goes, nothing names it: it stays, left alone.
  }
}

}  // namespace listomat

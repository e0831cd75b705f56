#include "run/board_check.h"

#include <algorithm>
#include <map>
#include <utility>

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "board/listing_format.h"
#include "board/progress_slot.h"
#include "console/null_display.h"
#include "io/mutex.h"
#include "io/number_text.h"
#include "master/master_list.h"
#include "resort/area_work.h"
#include "resort/entry_loading.h"
#include "resort/entry_table.h"
#include "resort/listing_look.h"
#include "resort/write_back.h"
#include "run/area_file.h"
#include "run/area_route.h"
#include "run/configuration.h"
#include "run/run_sequence.h"
#include "run/shared_directories.h"

namespace listomat {

namespace {

// What a stop that the check met would tell the operator, in a few words.
std::string what_stops(const Stop& stop) {
  switch (stop.kind()) {
    case StopKind::NoConfiguration: return "No configuration file is named";
    case StopKind::MissingConfiguration: return "The configuration file is missing";
    case StopKind::NoAreaFile: return "The area file is missing";
    case StopKind::BackupExists: return "FILE_LST.OLD exists, and the backup policy (item 12) is NO";
    default: break;
  }
  if (stop.cause()) return std::string(failure_message(stop.cause()->failure()));
  std::string text = stop.detail();
  if (!text.empty() && text.back() == '.') text.pop_back();
  for (const std::string& line : stop.lines()) {
    if (!text.empty()) break;
    text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  }
  return text;
}

// The master list's bytes of a CD-ROM listing: its lines but the empty ones.
std::uint64_t copied_bytes(Channels& ch, int channel) {
  std::uint64_t size = 0;
  std::string line;
  while (!ch.at_end(channel)) {
    ch.read_line(channel, line);
    if (!line.empty()) size += line.size() + 2;
  }
  return size;
}

// The title block at the top of the master list, as its start writes it.
std::uint64_t title_bytes() {
  std::uint64_t size = 0;
  for (const std::string& line : MasterList::title_lines()) size += line.size() + 2;
  return size;
}

class BoardCheck {
 public:
  BoardCheck(RunState& state, const CheckHost& host, const CheckReport& report)
      : state_(state), ch_(state.channels), host_(host), report_(report), room_(host.room) {}

  CheckCounts run() {
    if (start()) {
      walk();
      // The night closes the area file at its end.
      attempt(0, dos(area_file_path(state_.config.data_directory)),
              [&] { ch_.close(channel::kAreaFile); });
      // The master list's last bytes reach the disk as it is closed.
      if (master_checked_) {
        out_of_room(0, room_.master_list_closed(dos(master_.path)), OutOfRoom::MergeFailed);
      }
      check_free_space();
    }
    return counts_;
  }

 private:
  bool start();
  bool probe_lock(const std::string& path);
  void look_at_left_over_record();
  // The areas a running night has in flight, which the check passes over.
  void passed_over_in_flight();
  void walk();
  std::optional<std::uint64_t> check_listing(const Area& area);
  std::string file_to_sort(AreaWork& work, FileInfo& found);
  void check_new_listing(AreaWork& work, const FileInfo& listing);
  std::optional<std::uint64_t> check_backup_policy(AreaWork& work, std::uint64_t bytes);
  std::optional<std::uint64_t> load_as_the_night(AreaWork& work, std::string bytes,
                                                 std::optional<std::uint64_t> backup);
  void check_cdrom(const Area& area);
  void check_master_start(long area);
  void check_record();
  // How the night would end where a file finds no room.
  enum class OutOfRoom { FailureReport, MissingInformation, MergeFailed };
  void out_of_room(long area, const std::optional<NightRoom::Shortfall>& shortfall,
                   OutOfRoom ending);
  void check_own_file(const std::string& path);
  void check_free_space();

  template <typename Steps>
  bool attempt(long area, const std::string& path, Steps steps);
  void warn(long area, const std::string& path, std::string text);
  static void said_as_the_night(CheckFinding& finding, const DosError& error);
  void warn_of_line_feeds(long area, const std::string& path, std::string_view bytes,
                          bool sorted);
  // The normalised DOS path, or the path as given when it cannot be.
  std::string dos(std::string_view path) const;

  RunState& state_;
  Channels& ch_;
  const CheckHost& host_;
  const CheckReport& report_;
  ResortSettings settings_;
  MasterSettings master_;
  Mutex chunk_files_;
  CheckCounts counts_;
  bool master_checked_ = false;
  bool record_checked_ = false;
  bool chunks_checked_ = false;
  // The listings the night moves aside, with their sizes: an area after
  // them in their directory replaces the backup they became.
  std::map<std::string, std::uint64_t> moved_;
  // Missing listings the night first puts back, and what from.
  std::map<std::string, std::string> put_back_;
  std::vector<long> in_flight_;        // areas a running night is working on
  NightRoom room_;  // what the night writes, and where
};

template <typename Steps>
bool BoardCheck::attempt(long area, const std::string& path, Steps steps) {
  try {
    steps();
    return true;
  } catch (const Stop& stop) {
    CheckFinding finding{area, path, what_stops(stop)};
    if (stop.cause() && !stop.cause()->where().empty()) {
      finding.text = stop.cause()->describe();
      finding.path_in_text = true;
    }
    finding.text += stop.more_words();
    finding.stop = stop;
    report_(finding);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    CheckFinding finding{area, path, std::string(failure_message(error.failure()))};
    said_as_the_night(finding, error);
    finding.failure = error;
    report_(finding);
  }
  return false;
}

void BoardCheck::warn(long area, const std::string& path, std::string text) {
  report_(CheckFinding{area, path, std::move(text)});
}

void BoardCheck::warn_of_line_feeds(long area, const std::string& path, std::string_view bytes,
                                    bool sorted) {
  const std::size_t alone = line_feeds_alone(bytes);
  if (alone != 0) warn(area, path, line_feeds_alone_warning(alone, sorted));
}

// A failure that says where it happened is said in the night's words: the
// operation, the configuration item, the host's reason.
void BoardCheck::said_as_the_night(CheckFinding& finding, const DosError& error) {
  if (error.where().empty()) return;
  finding.text = error.describe() + error.reason_words();
  finding.path_in_text = true;
}

std::string BoardCheck::dos(std::string_view path) const {
  try {
    return ch_.normalise(path);
  } catch (const DosError&) {
    return std::string(path);
  }
}

// The run's start as the night makes it: the lock on the base directory,
// the configuration, the area file and its lock, the master list's start-up
// check, and what an interrupted run left.
bool BoardCheck::start() {
  for (const auto& [letter, directory] : host_.missing_drives) {
    warn(0, std::string(1, letter) + ":\\",
         "the drive's directory " + directory + " is not there: the night finds no file on it");
  }
  if (state_.command_argument.empty()) {
    attempt(0, "", [] { throw Stop(StopKind::NoConfiguration); });
    return false;
  }
  const bool free = probe_lock(state_.base_directory);
  state_.record = std::make_unique<ProgressRecord>(ch_.file_system(), ch_.cwd(),
                                                   state_.progress_record(), 1);
  state_.configuration_path = state_.base_directory + "\\" + state_.command_argument;
  const std::string& configuration = state_.configuration_path;
  if (!attempt(0, dos(configuration),
               [&] { state_.config = read_configuration(ch_, configuration); })) {
    return false;
  }
  settings_ = resort_settings(state_);
  settings_.write_chunks = false;
  master_ = master_settings(state_);
  const std::string area_file = area_file_path(state_.config.data_directory);
  if (!attempt(0, dos(area_file), [&] {
        state_.area_count = open_area_file(ch_, state_.config.data_directory);
      })) {
    return false;
  }
  counts_.areas_read = true;
  counts_.areas = state_.area_count;
  const bool area_file_free = probe_lock(area_file);
  attempt(0, dos(master_.path), [&] { check_master_list_is_its_own(state_); });
  if (!settings_.keep_old_backups) {
    attempt(0, dos(area_file), [&] {
      for (const SharedDirectory& shared :
           areas_sharing_directories(ch_, state_.config, state_.area_count)) {
        warn(shared.area, dos(shared.directory), shared_directory_warning(shared));
      }
    });
  }
  // A run holding the board owns the record: what it names is that run's
  // areas in flight, not an interrupted run's, and they are its to change.
  if (free && area_file_free) {
    look_at_left_over_record();
  } else {
    passed_over_in_flight();
  }
  return true;
}

void BoardCheck::passed_over_in_flight() {
  std::optional<std::vector<std::pair<int, ProgressSlot>>> slots;
  try {
    slots = state_.record->read_left_over();
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
  }
  if (!slots) return;
  for (const auto& entry : *slots) {
    if (!entry.second.names_master()) in_flight_.push_back(entry.second.area);
  }
}

// The lock is taken as the night takes it, and let go at once. False when
// it is not free.
bool BoardCheck::probe_lock(const std::string& path) {
  try {
    ch_.lock(path);
    return true;
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    CheckFinding finding{0, dos(path), std::string(failure_message(error.failure()))};
    if (error.failure() == DosFailure::PermissionDenied) {
      finding.text = "Locked by another run";
      finding.busy = true;
    } else {
      finding.failure = error;
    }
    report_(finding);
  }
  return false;
}

// The areas a record left by an interrupted run names are made whole before
// the walk, in area order: a listing missing then comes back from what the
// run held of it (the earlier forms: from its backup); one with nothing to
// come back from is met in the area's turn.
void BoardCheck::look_at_left_over_record() {
  const std::string record = dos(state_.progress_record());
  std::optional<std::vector<std::pair<int, ProgressSlot>>> left;
  if (!attempt(0, record, [&] { left = state_.record->read_left_over(); }) || !left) return;
  std::stable_sort(left->begin(), left->end(),
                   [](const auto& a, const auto& b) { return a.second.area < b.second.area; });
  for (const auto& entry : *left) {
    const ProgressSlot& slot = entry.second;
    if (slot.names_master()) continue;  // hidden files, which the night removes
    const AreaNames names(slot.directory);
    const std::string listing = dos(names.listing);
    warn(slot.area, listing,
         "an interrupted run left the area unfinished: the night first makes it whole");
    attempt(slot.area, listing, [&] {
      if (ch_.exists(names.listing)) return;
      std::vector<std::string> held;
      if (slot.form == ProgressSlot::Form::Kept) {
        for (const std::string& name : slot.writing) held.push_back(names.beside(name));
      } else {
        held.push_back(names.backup);
      }
      // With nothing to put back, the area's turn meets the missing listing.
      for (const std::string& file : held) {
        if (!ch_.exists(file)) continue;
        put_back_[listing] = file;
        return;
      }
    });
  }
}

void BoardCheck::walk() {
  AreaRecords records(ch_);
  const std::string area_file = dos(area_file_path(state_.config.data_directory));
  for (long number = 1; number <= state_.area_count; ++number) {
    std::string_view record;
    if (!attempt(0, area_file, [&] { record = records.record(number); })) return;
    const Area area{number, area_directory(record)};
    switch (route_area(state_.config, number, access_word(record))) {
      case AreaRoute::Skip:
        ++counts_.skipped;
        break;
      case AreaRoute::Cdrom:
        ++counts_.copied;
        check_cdrom(area);
        break;
      case AreaRoute::Resort: {
        ++counts_.resorted;
        std::optional<std::uint64_t> text;
        if (std::find(in_flight_.begin(), in_flight_.end(), number) == in_flight_.end()) {
          text = check_listing(area);
        }
        check_master_start(number);
        if (text) {
          out_of_room(number, room_.master_list(dos(master_.path), *text), OutOfRoom::MergeFailed);
        }
        break;
      }
    }
  }
}

// A re-sorted area, in the order of the night's steps: the look before
// moving, the in-progress record, the new listing beside the old one, the
// move under the backup policy, and the listing loaded into the entry table.
// The size of its text for the master list, once all is well.
std::optional<std::uint64_t> BoardCheck::check_listing(const Area& area) {
  Console quiet(std::make_unique<NullDisplay>());
  AreaWork work(ch_, quiet, settings_, area, chunk_files_);
  const std::string listing = dos(work.names.listing);
  FileInfo found;
  std::string source;
  if (!attempt(area.number, listing, [&] { source = file_to_sort(work, found); }) ||
      source.empty()) {
    return std::nullopt;
  }
  // The night first reads the listing, where it lies.
  std::string bytes;
  if (!attempt(area.number, listing, [&] {
        ch_.open(channel::kWhole, source, ChannelMode::Read);
        bytes = ch_.read_raw_all(channel::kWhole);
        ch_.close(channel::kWhole);
      })) {
    ch_.discard(channel::kWhole);
    return std::nullopt;
  }
  check_record();
  attempt(area.number, listing, [&] { check_new_listing(work, found); });
  const std::optional<std::uint64_t> backup = check_backup_policy(work, bytes.size());
  warn_of_line_feeds(area.number, listing, bytes, true);
  return load_as_the_night(work, std::move(bytes), backup);
}

// The record, at the run's first write of it: made whole beside the old one,
// a slot for each area in flight or landing and one for the master list.
void BoardCheck::check_record() {
  if (std::exchange(record_checked_, true)) return;
  const std::string record = state_.record->new_record_path();
  check_own_file(record);
  const auto slots = static_cast<std::uint64_t>(std::max(host_.areas_in_flight, 1)) +
                     static_cast<std::uint64_t>(std::max(host_.areas_landing, 0)) + 1;
  out_of_room(0, room_.record(dos(record), slots * kRecordSlotSize), OutOfRoom::FailureReport);
}

void BoardCheck::out_of_room(long area, const std::optional<NightRoom::Shortfall>& shortfall,
                             OutOfRoom ending) {
  if (!shortfall) return;
  const NightRoom::Shortfall& s = *shortfall;
  CheckFinding finding{area, s.file,
                       "Disk full: the night has written " + std::to_string(s.needed) +
                           " bytes on its file system by then, " +
                           std::to_string(s.needed - s.free) + " more than the " +
                           std::to_string(s.free) + " free (" + s.what + ")"};
  switch (ending) {
    case OutOfRoom::FailureReport: finding.failure = DosError(DosFailure::DiskFull); break;
    case OutOfRoom::MissingInformation: finding.stop = Stop(StopKind::MissingInformation); break;
    case OutOfRoom::MergeFailed: finding.stop = Stop(StopKind::MergeFailed); break;
  }
  report_(finding);
}

// The file the night sorts: the listing where it lies; or, for a listing an
// interrupted run left missing, the backup that the night first puts back
// under its name.
std::string BoardCheck::file_to_sort(AreaWork& work, FileInfo& found) {
  const AreaNames& names = work.names;
  const auto put_back = put_back_.find(dos(names.listing));
  if (put_back != put_back_.end() && !ch_.exists(names.listing)) {
    found = ch_.stat(put_back->second);
    if (!found.exists) return {};  // said at the start: the night ends there
    if (!found.regular) throw DosError(DosFailure::AccessError);
    return put_back->second;
  }
  found = look_before_sorting(work).listing;
  return names.listing;
}

// The new listing is written under a hidden name beside the listing, and
// replaces it only where the listing may be written.
void BoardCheck::check_new_listing(AreaWork& work, const FileInfo& listing) {
  const std::string hidden = ch_.free_hidden_name(work.names.listing, "lmtmp");
  const std::string opening = "open " + dos(work.names.listing) + " for writing";
  if (!listing.writable) throw may_not_write(listing).relocated(opening);
  if (!ch_.stat_directory(directory_of(dos(work.names.listing))).writable) {
    // The night's making of the new listing is what the directory refuses.
    throw may_not_write(ch_.file_system().stat(hidden)).relocated(opening);
  }
}

// Whether a backup is there when the listing moves aside, and its size: one
// left by an earlier night, or the one an earlier area in the same
// directory made this night. Under the policy NO it stops the night.
std::optional<std::uint64_t> BoardCheck::check_backup_policy(AreaWork& work,
                                                             std::uint64_t bytes) {
  const std::string listing = dos(work.names.listing);
  std::optional<std::uint64_t> there;
  if (const auto earlier = moved_.find(listing); earlier != moved_.end()) there = earlier->second;
  moved_[listing] = bytes;
  attempt(work.area.number, dos(work.names.backup), [&] {
    if (!there) {
      const FileInfo backup = ch_.stat(work.names.backup);
      if (backup.exists) there = backup.size;
    }
    if (there && settings_.keep_old_backups) throw Stop(StopKind::BackupExists);
  });
  return there;
}

// The listing loaded into a real entry table as the night loads it, its
// spills counted and no chunk file written, and sorted into the new
// listing's bytes, whose room the night takes beside the chunk files; then
// the size of its text for the master list, laid out as the night lays it
// out.
std::optional<std::uint64_t> BoardCheck::load_as_the_night(AreaWork& work, std::string bytes,
                                                           std::optional<std::uint64_t> backup) {
  const std::string listing = dos(work.names.listing);
  EntryTable table(entry_store_for(settings_.budget, work.names.directory));
  NightRoom::Chunks chunks{dos(settings_.chunk_files[0]), 0};
  const bool loaded = attempt(work.area.number, listing, [&] {
    ch_.open_copy(channel::kBackup, listing, bytes);
    load_listing(work, table);
    if (table.spills == 0) {
      sort_and_write_back(work, table);
      return;
    }
    // The merge writes every entry of the two chunks, as the write-back
    // does: in whatever order, they take the same bytes.
    for (std::string& chunk : work.chunk_copies) {
      chunks.bytes += chunk.size();
      ch_.open_copy(channel::kChunk1, dos(settings_.chunk_files[0]), std::move(chunk));
      std::string line;
      while (!ch_.at_end(channel::kChunk1)) {
        ch_.read_line(channel::kChunk1, line);
        if (!line.empty()) put_entry(work.new_listing, line);
      }
      ch_.close(channel::kChunk1);
    }
  });
  ch_.discard(channel::kBackup);
  ch_.discard(channel::kChunk1);
  if (!loaded) return std::nullopt;
  if (table.spills > 0 && !std::exchange(chunks_checked_, true)) {
    for (const std::string& chunk : settings_.chunk_files) check_own_file(chunk);
  }
  out_of_room(work.area.number, room_.new_listing(listing, work.new_listing.size(), backup, chunks),
              OutOfRoom::FailureReport);
  ch_.open_copy(channel::kListing, listing, std::move(work.new_listing));
  const std::string text =
      MasterList::lay_out_listing(ch_, channel::kListing, master_.header_lines);
  ch_.discard(channel::kListing);
  return text.size();
}

// A CD-ROM area: its listing opened before the master list is started, then
// copied line by line.
void BoardCheck::check_cdrom(const Area& area) {
  if (master_.cdrom_directory == "NONE") return;
  const std::string digits = number_digits(static_cast<double>(area.number));
  const std::string given = cdrom_listing_path(master_.cdrom_directory, area.number);
  const std::string path = dos(given);
  const bool opened = attempt(area.number, path, [&] {
    failures_make_stop(
        StopKind::CdromListing,
        [&] { ch_.open(channel::kCdromListing, given, ChannelMode::Read); }, digits,
        no_backslash_hint(8, "the CD-ROM listing directory", master_.cdrom_directory));
  });
  check_master_start(area.number);
  std::string bytes;
  std::uint64_t copied = 0;
  const bool read = opened && attempt(area.number, path, [&] {
    failures_make_stop(StopKind::CdromListing, [&] {
      bytes = ch_.read_raw_all(channel::kCdromListing);
      ch_.open_copy(channel::kWhole, given, bytes);
      copied = copied_bytes(ch_, channel::kWhole);
      ch_.close(channel::kCdromListing);
    }, digits);
  });
  if (read) {
    out_of_room(area.number, room_.master_list(dos(master_.path), copied), OutOfRoom::MergeFailed);
  }
  ch_.discard(channel::kWhole);
  ch_.discard(channel::kCdromListing);
  warn_of_line_feeds(area.number, path, bytes, false);
}

// The master list's start, at the first area that writes to it: a hidden
// name free beside it, the in-progress record, the master header read, and
// the master list made under its hidden name in its directory.
void BoardCheck::check_master_start(long area) {
  if (std::exchange(master_checked_, true)) return;
  const std::string path = dos(master_.path);
  std::string hidden;
  const bool named = attempt(0, path, [&] {
    failures_make_stop(StopKind::MissingInformation,
                       [&] { hidden = ch_.free_hidden_name(master_.path, "lmtmp"); });
  });
  check_record();
  std::uint64_t bytes = title_bytes();
  attempt(0, dos(master_.header_file), [&] {
    failures_make_stop(StopKind::MissingInformation, [&] {
      ch_.open(channel::kMasterHeader, master_.header_file, ChannelMode::Read);
      std::string line;
      while (!ch_.at_end(channel::kMasterHeader)) {
        ch_.read_line(channel::kMasterHeader, line);
        bytes += line.size() + 2;
      }
      ch_.close(channel::kMasterHeader);
    });
  });
  ch_.discard(channel::kMasterHeader);
  // The title and header wait in the channel's buffer, unless they fill it.
  out_of_room(area, room_.master_list(path, bytes),
              bytes >= Channels::kBufferSize ? OutOfRoom::MissingInformation
                                             : OutOfRoom::MergeFailed);
  if (!named) return;
  attempt(0, path, [&] {
    failures_make_stop(StopKind::MissingInformation, [&] {
      const std::string opening = "open " + path + " for writing";
      const FileInfo list = ch_.stat(master_.path);
      if (list.exists && !list.regular) throw not_a_regular_file(list).relocated(opening);
      if (list.exists && !list.writable) throw may_not_write(list).relocated(opening);
      if (!ch_.stat_directory(directory_of(path)).writable) {
        throw may_not_write(ch_.file_system().stat(hidden)).relocated(opening);
      }
    });
  });
}

// A file the run makes (the record's first copy, a chunk file): whatever
// lies under its name is removed and the file made anew, in its directory.
void BoardCheck::check_own_file(const std::string& path) {
  const std::string name = dos(path);
  attempt(0, name, [&] {
    const std::string opening = "open " + name + " for writing";
    const FileInfo file = ch_.stat(path);
    if (file.exists && !file.regular) throw not_a_regular_file(file).relocated(opening);
    const FileInfo directory = ch_.stat_directory(directory_of(name));
    if (!directory.writable) throw may_not_write(directory).relocated(opening);
  });
}

// Each file system the night writes on must have room for what it writes
// there (see night_room.h).
void BoardCheck::check_free_space() {
  for (const NightRoom::Shortfall& s : room_.in_flight_shortfalls(host_.areas_in_flight)) {
    warn(0, s.directory,
         std::to_string(s.free) + " bytes free, less than the " + std::to_string(s.needed) +
             " bytes the night may write on its file system with " +
             std::to_string(host_.areas_in_flight) + " areas in flight (" + s.what + ")");
  }
}

}  // namespace

CheckCounts check_board(RunState& state, const CheckHost& host, const CheckReport& report) {
  return BoardCheck(state, host, report).run();
}

}  // namespace listomat

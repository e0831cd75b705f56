#include "run/run_sequence.h"

#include <cassert>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "board/area_names.h"
#include "board/listing_format.h"
#include "board/stop.h"
#include "board/titles.h"
#include "console/deferred_lines.h"
#include "io/ascii.h"
#include "io/number_text.h"
#include "master/cdrom_case.h"
#include "run/area_file.h"
#include "run/areas_in_flight.h"
#include "run/shared_directories.h"

namespace listomat {

void draw_title_screen(Console& console) {
  console.clear_screen();
  console.locate(4, 1);
  console.set_colours(14, 0);
  console.print(spaces(19) + kAttributionLine);
  console.locate(6, 1);
  console.set_colours(0, 1);
  console.draw(std::string(80, '\xdc'));
  console.locate(18, 1);
  console.set_colours(0, 1);
  console.draw(std::string(80, '\xdf'));
  console.set_colours(8, 0);
  console.print(spaces(13) + kVersionLine);
  console.set_colours(15, 0);
  console.set_window(7, 17);
}

AreaRoute route_area(const Configuration& config, long area, int access_word) {
  if (static_cast<double>(access_word) >= static_cast<double>(config.skip_level)) {
    return AreaRoute::Skip;
  }
  double n = static_cast<double>(area);
  if (n >= config.first_cdrom_area && n <= config.last_cdrom_area) return AreaRoute::Cdrom;
  return AreaRoute::Resort;
}

namespace {

// A name that leads nowhere (a bad name, a missing directory) is no file of
// the run: its own step reports it.
bool unreachable(const DosError& error) {
  return error.failure() == DosFailure::PathNotFound ||
         error.failure() == DosFailure::BadFileName;
}

// The master list must be none of the files the run reads, moves or
// replaces: named over one of them at the end of the run, it would destroy
// it. Each name is compared with it as the host knows them: one name in one
// directory, whatever path leads there (another drive mapped inside this
// one, a link, a bind mount), or one file under two names when the master
// list has more than one. The first clash in order is the one reported.
class MasterListCheck {
 public:
  MasterListCheck(Channels& ch, const std::string& master_path) : ch_(ch) {
    try {
      path_ = ch.normalise(master_path);
      master_ = ch.stat(path_);
      reachable_ = true;
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
      if (!unreachable(error)) problem_ = std::current_exception();
      // else the master list's start reports it
    }
  }

  // A name of the run's own: one that cannot be checked is a problem too.
  void run_file(const std::string& name) { compare(name, true); }
  // A name of an area: one that cannot be checked now is left to the
  // area's turn, which meets what is wrong with it.
  void area_file(const std::string& name) { compare(name, false); }

  bool done() const { return !reachable_ || problem_ != nullptr; }
  // The directory of the name compared last, as the host knows it, when it
  // was looked at and found.
  std::optional<FileId> last_directory() const {
    return done() ? std::nullopt : directory_id_;
  }
  // Throws the first clash or failure met, if any.
  void report() const {
    if (problem_) std::rethrow_exception(problem_);
  }

 private:
  void compare(const std::string& name, bool own) {
    if (done()) return;
    try {
      if (same_place(ch_.normalise(name))) {
        throw Stop(StopKind::MissingInformation)
            .with_detail("The master list " + path_ + " is the same file as " +
                         ch_.normalise(name) + ".");
      }
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
      if (own && !unreachable(error)) problem_ = std::current_exception();
      // Its directory may not be the one looked at last.
      directory_.clear();
      directory_id_.reset();
    } catch (const Stop&) {
      problem_ = std::current_exception();
    }
  }

  bool same_place(const std::string& name) {
    const std::string directory = directory_of(name);
    if (directory != directory_) {
      const FileInfo found = ch_.stat_directory(directory);
      directory_ = directory;
      directory_id_ = found.exists ? std::optional<FileId>(found.id) : std::nullopt;
    }
    if (directory_id_ && *directory_id_ == master_.directory &&
        same_letters(last_component(name), last_component(path_))) {
      return true;
    }
    // Another name of the master list's file: only when it has one.
    return master_.exists && master_.links > 1 && same_file(master_, ch_.stat(name));
  }

  Channels& ch_;
  std::string path_;
  FileInfo master_;
  bool reachable_ = false;
  std::exception_ptr problem_;
  std::string directory_;  // the directory of the last name, and what it is
  std::optional<FileId> directory_id_;
};

}  // namespace

void check_master_list_is_its_own(RunState& state, std::vector<SharedDirectory>* shared) {
  const Configuration& c = state.config;
  MasterListCheck check(state.channels, c.master_list_path);
  for (const std::string& name :
       {state.configuration_path, area_file_path(c.data_directory), state.progress_record(),
        state.record->new_record_path(), c.master_header_file, state.chunk_file(1),
        state.chunk_file(2)}) {
    check.run_file(name);
  }
  const std::string cdrom_directory = upper_case_cdrom(c.cdrom_directory);
  bool writes = false;  // some area of the run writes to the master list
  SharedDirectories sharing(state.channels);
  AreaRecords records(state.channels);
  for (long area = 1; area <= state.area_count; ++area) {
    const std::string_view record = records.record(area);
    const AreaRoute route = route_area(c, area, access_word(record));
    if (route == AreaRoute::Skip || (route == AreaRoute::Cdrom && cdrom_directory == "NONE")) {
      continue;
    }
    writes = true;
    if (check.done() && !shared) break;
    if (route == AreaRoute::Cdrom) {
      check.area_file(cdrom_listing_path(cdrom_directory, area));
      continue;
    }
    const std::string directory = area_directory(record);
    const AreaNames names(directory);
    for (const std::string* name : {&names.listing, &names.backup, &names.repass}) {
      check.area_file(*name);
    }
    // The same look tells which areas share a directory.
    if (shared) sharing.saw(area, directory, check.last_directory());
  }
  if (shared) *shared = sharing.found();
  if (writes) check.report();
}

// What the stages are told of the run.
ResortSettings resort_settings(const RunState& state) {
  const Configuration& c = state.config;
  ResortSettings s;
  s.header_lines = c.header_lines();
  s.keep_old_backups = c.backup_policy == "NO";
  s.chunk_files[0] = state.chunk_file(1);
  s.chunk_files[1] = state.chunk_file(2);
  // The run's own texts in the entry store; each area adds its own.
  const std::string_view texts[] = {
      c.reserved_text_1,   c.reserved_text_2,  c.data_directory,     c.cdrom_directory,
      c.master_header_file, c.master_list_path, c.backup_policy,      state.base_directory,
      state.command_argument, state.configuration_path, s.chunk_files[0], s.chunk_files[1]};
  for (std::string_view text : texts) s.budget.add(text);
  return s;
}

MasterSettings master_settings(const RunState& state) {
  MasterSettings s;
  s.header_file = state.config.master_header_file;
  s.path = state.config.master_list_path;
  s.header_lines = state.config.header_lines();
  s.cdrom_directory = upper_case_cdrom(state.config.cdrom_directory);
  return s;
}

namespace {

// A lock another run holds ends this run at once, with its own status.
std::unique_ptr<Lock> take_lock(Channels& ch, const std::string& path) {
  try {
    return ch.lock(path);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::PermissionDenied) throw BoardBusy{error};
    throw;
  }
}

// A stop, failure or interrupt in an area's turn: the areas named before it
// land first, or are put back, then what it printed is shown, and it is
// handed on to be put back. Once named it is said to be done only when the
// flush that makes the naming durable (`durable`) has returned.
void cut_short(RunState& state, AreasInFlight& flight, AreaInFlight& a,
               const std::function<void()>& durable) noexcept {
  flight.land_at_stop();
  try {
    show_deferred(*a.lines, state.console);
    bool done = false;
    try {
      if (durable) durable();
      done = durable != nullptr;
    } catch (...) {
      // Put back, its flush is made again.
    }
    if (done) show_deferred(*a.done, state.console);
    state.cut_short.push_back(std::make_unique<AreaListing>(std::move(a.listing)));
  } catch (...) {
    // Its slot of the record stays: the next run makes it whole.
  }
}

// A re-sorted area's turn: its listing sorted and named, then its text in
// the master list. What it prints waits with it until it lands, once its
// naming is durable, the areas named before it landed first.
void resort_area(RunState& state, AreasInFlight& flight, std::unique_ptr<AreaInFlight> owned) {
  AreaInFlight& a = *owned;
  a.lines = deferred_console();
  a.done = deferred_console();
  Console& done = *a.done;
  std::function<void()> durable;  // once named
  try {
    ListingResort::Turn turn = state.resort->take_turn(a.listing, *a.lines, done);
    durable = std::move(turn.durable);
    // Lines ended in LF alone are one line to the board: said every night,
    // since the night cannot sort them.
    if (const std::size_t alone = turn.line_feeds_alone) {
      done.warn("File Area:" + number_text(static_cast<double>(a.area().number)) + " " +
                state.channels.normalise(AreaNames(a.area().directory).listing) + ": " +
                line_feeds_alone_warning(alone, true));
    }
    a.entries = turn.entries;
    a.lines_taken_in = turn.lines_taken_in;
    const bool as_prepared = turn.as_prepared && a.master_text;
    // The text made ahead may have been written at its place: the write is
    // over before anything is written after it. When the text came out
    // different, so are the writes of the texts placed after it.
    const bool written_ahead = a.written.settle() && as_prepared;
    if (!as_prepared && a.written.placed()) flight.forget_places();
    // Places are reckoned from where the master list ends, and given up when
    // a text comes out different: one written ahead is where the list ends,
    // and only its length is left.
    assert(!written_ahead || a.written.at() == state.master->length());
    if (written_ahead) {
      state.master->pass_over_area(a.area(), a.master_length, done);
    } else {
      const std::string text =
          as_prepared ? std::move(*a.master_text) : state.master->text_of(turn.listing);
      state.master->append_area(a.area(), text, done);
    }
  } catch (...) {
    cut_short(state, flight, a, durable);
    throw;
  }
  flight.named(std::move(owned), std::move(durable));
}

// Two re-sorted areas on one directory: the night goes on as ever, and
// says what that does to the backup and to the master list.
void warn_of_shared_directories(RunState& state, const std::vector<SharedDirectory>& sharing) {
  if (state.config.backup_policy == "NO") return;  // the backup stops the night
  for (const SharedDirectory& shared : sharing) {
    state.console.warn("File Area:" + number_text(static_cast<double>(shared.area)) + " " +
                       state.channels.normalise(shared.directory) + ": " +
                       shared_directory_warning(shared) + ".");
  }
}

}  // namespace

void start_up(RunState& state) {
  // One run at a time from a base directory and on an area file: a second
  // run ends here before it touches anything.
  state.locks.push_back(take_lock(state.channels, state.base_directory));
  // A slot for each area in flight: those prepared ahead, the one in its
  // turn, those named that have not landed; and one for the master list.
  const auto slots = static_cast<std::size_t>(state.areas_ahead + state.areas_landing) + 2;
  state.record = std::make_unique<ProgressRecord>(state.channels.file_system(),
                                                  state.channels.cwd(), state.progress_record(),
                                                  slots);
  state.configuration_path = state.base_directory + "\\" + state.command_argument;
  state.config = read_configuration(state.channels, state.configuration_path);
  state.resort = std::make_unique<ListingResort>(state.channels, state.console, *state.record,
                                                 resort_settings(state));
  state.master = std::make_unique<MasterList>(state.channels, state.console, *state.record,
                                              master_settings(state));
  draw_title_screen(state.console);
  state.area_count = open_area_file(state.channels, state.config.data_directory);
  state.locks.push_back(take_lock(state.channels, area_file_path(state.config.data_directory)));
  std::vector<SharedDirectory> shared;
  check_master_list_is_its_own(state, &shared);
  warn_of_shared_directories(state, shared);
  state.resort->recover_interrupted_areas();
}

void walk_areas(RunState& state) {
  AreasInFlight flight(state);
  try {
    for (long number = 1; number <= state.area_count; ++number) {
      state.area_in_turn = number;
      std::unique_ptr<AreaInFlight> a = flight.next();
      switch (a->route) {
        case AreaRoute::Skip:
          ++state.areas_skipped;
          break;
        case AreaRoute::Cdrom:
          state.master->copy_cdrom_area(a->area());
          ++state.areas_copied;
          break;
        case AreaRoute::Resort:
          resort_area(state, flight, std::move(a));  // counted as it lands
          break;
      }
    }
    flight.land_all();
  } catch (...) {
    flight.land_at_stop();
    throw;
  }
  state.area_in_turn = 0;
}

void end_run(RunState& state) {
  state.master->finish();
  state.channels.close_all();
  state.record->remove();
  state.console.bell();
  state.console.bell();
  state.console.print("");
  state.console.print("WERE ALL DONE!");
  state.console.set_colours(7, 0);
  state.console.pause(1);
  state.console.restore_window();
  state.console.clear_screen();
}

}  // namespace listomat

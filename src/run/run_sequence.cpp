#include "run/run_sequence.h"

#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "board/area_names.h"
#include "board/stop.h"
#include "board/titles.h"
#include "io/number_text.h"
#include "master/cdrom_case.h"
#include "run/area_file.h"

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

namespace {

// A name that leads nowhere (a bad name, a missing directory) is no file of
// the run: its own step reports it.
bool unreachable(const DosError& error) {
  return error.failure() == DosFailure::PathNotFound ||
         error.failure() == DosFailure::BadFileName;
}

// The clash or failure of one name, else null. An interrupt is thrown.
std::exception_ptr clash_of(Channels& ch, const FileInfo& master, const std::string& master_path,
                            const std::string& name) {
  try {
    if (same_file(master, ch.stat(name))) {
      throw Stop(StopKind::MissingInformation)
          .with_detail("The master list " + ch.normalise(master_path) +
                       " is the same file as " + ch.normalise(name) + ".");
    }
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    if (!unreachable(error)) return std::current_exception();
  } catch (const Stop&) {
    return std::current_exception();
  }
  return nullptr;
}

// The names of one block of areas, in order, each group read from one
// directory, and the first clash or failure among them once looked at.
struct NameLooks {
  std::vector<std::vector<std::string>> groups;
  std::exception_ptr problem;
  std::exception_ptr interrupt;  // or whatever else ended the looks, for the run's thread

  void look(FileSystem& fs, const DosCwd& cwd, const FileInfo& master,
            const std::string& master_path) {
    Channels ch(fs, cwd);
    try {
      for (const std::vector<std::string>& names : groups) {
        // The names of an area lie in one directory: it is read once for them.
        const auto once = fs.read_each_directory_once();
        for (const std::string& name : names) {
          problem = clash_of(ch, master, master_path, name);
          if (problem) return;
        }
      }
    } catch (...) {
      interrupt = std::current_exception();
    }
  }
};

// The master list must be none of the files the run reads, moves or
// replaces: written over one of them it would destroy it at the end of the
// run. Every such name is compared with it as host files, so two DOS names
// of one file (another drive mapped inside this one, a link) are caught too.
// The names are looked at as the area file is read, the areas' a block of
// records at a time on the preparing threads, a few blocks at once, so what
// this holds does not grow with the board; the first clash or failure, in
// the order of the names, is reported once it is known that some area
// writes to the master list.
void check_master_list_is_its_own(RunState& state) {
  Channels& ch = state.channels;
  const Configuration& c = state.config;
  FileInfo master;
  std::exception_ptr problem;  // the first clash or failure
  bool master_found = false;
  // The run's own files lie in a few directories: each is read once for them.
  auto once = ch.file_system().read_each_directory_once();
  try {
    master = ch.stat(c.master_list_path);
    master_found = true;
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::Interrupted) throw;
    if (!unreachable(error)) problem = std::current_exception();
    // else the master list's start reports it
  }
  for (const std::string& name :
       {state.configuration_path, c.data_directory + "SFFAREA.DAT", state.progress_record(),
        c.master_header_file, state.chunk_file(1), state.chunk_file(2)}) {
    if (!master_found || problem) break;
    problem = clash_of(ch, master, c.master_list_path, name);
  }
  once.reset();

  // The blocks handed over, oldest first; each is met in turn. Whatever
  // ends the check, none is still looking when it is over.
  struct Handed {
    std::shared_ptr<NameLooks> looks;
    std::future<void> done;
  };
  std::deque<Handed> handed;
  constexpr std::size_t kBlocksAtOnce = 8;
  struct WaitForAll {
    std::deque<Handed>& handed;
    ~WaitForAll() {
      for (Handed& h : handed) h.done.wait();
    }
  } wait_for_all{handed};
  const auto meet = [&](const NameLooks& looks) {
    if (looks.interrupt) std::rethrow_exception(looks.interrupt);
    if (!problem) problem = looks.problem;
  };
  const auto meet_oldest = [&] {
    Handed h = std::move(handed.front());
    handed.pop_front();
    h.done.wait();
    meet(*h.looks);
  };
  // A board of one block starts no thread for it.
  const bool on_threads = state.area_count > AreaRecords::kBlock;
  const auto hand_over = [&](std::shared_ptr<NameLooks> looks) {
    if (!master_found || problem || looks->groups.empty()) return;
    FileSystem& fs = ch.file_system();
    const DosCwd cwd = ch.cwd();
    if (!on_threads) {
      looks->look(fs, cwd, master, c.master_list_path);
      meet(*looks);
      return;
    }
    Handed h{looks, state.resort->hand_over([looks, &fs, cwd, master, &c] {
               looks->look(fs, cwd, master, c.master_list_path);
             })};
    handed.push_back(std::move(h));
    while (!handed.empty() &&
           (handed.size() > kBlocksAtOnce ||
            handed.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
      meet_oldest();
    }
  };

  const std::string cdrom_directory = upper_case_cdrom(c.cdrom_directory);
  bool writes = false;  // some area of the run writes to the master list
  AreaRecords records(ch);
  auto block = std::make_shared<NameLooks>();
  for (long area = 1; area <= state.area_count; ++area) {
    const std::string_view record = records.record(area);
    switch (route_area(c, area, access_word(record))) {
      case AreaRoute::Skip:
        break;
      case AreaRoute::Cdrom:
        if (cdrom_directory == "NONE") break;
        writes = true;
        block->groups.push_back(
            {cdrom_directory + "SFFILES." + number_digits(static_cast<double>(area))});
        break;
      case AreaRoute::Resort: {
        writes = true;
        const AreaNames area_names(area_directory(record));
        block->groups.push_back({area_names.listing, area_names.backup, area_names.repass});
        break;
      }
    }
    // A block is looked at once its records are read: with no preparing
    // thread, the looks come where they would come one by one.
    if (area % AreaRecords::kBlock == 0 || area == state.area_count) {
      hand_over(std::exchange(block, std::make_shared<NameLooks>()));
    }
  }
  while (!handed.empty()) meet_oldest();
  if (writes && problem) std::rethrow_exception(problem);
}

// What the stages are told of the run.
ResortSettings resort_settings(const RunState& state) {
  const Configuration& c = state.config;
  ResortSettings s;
  s.header_lines = c.header_lines();
  s.keep_old_backups = c.backup_policy == "NO";
  s.preparing_threads = state.preparing_threads;
  const long header_lines = s.header_lines;
  s.master_text = [header_lines](Channels& ch, int channel, std::string room) {
    return MasterList::lay_out_listing(ch, channel, header_lines, std::move(room));
  };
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

// A lock another run holds ends this run at once, with its own status.
std::unique_ptr<Lock> take_lock(Channels& ch, const std::string& path) {
  try {
    return ch.lock(path);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::PermissionDenied) throw BoardBusy{error};
    throw;
  }
}

}  // namespace

void start_up(RunState& state) {
  // One run at a time from a base directory and on an area file: a second
  // run ends here before it touches anything.
  state.locks.push_back(take_lock(state.channels, state.base_directory));
  state.record = std::make_unique<ProgressRecord>(state.channels.file_system(),
                                                  state.channels.cwd(), state.progress_record());
  state.configuration_path = state.base_directory + "\\" + state.command_argument;
  state.config = read_configuration(state.channels, state.configuration_path);
  state.resort = std::make_unique<ListingResort>(state.channels, state.console, *state.record,
                                                 resort_settings(state));
  state.master = std::make_unique<MasterList>(state.channels, state.console, master_settings(state));
  draw_title_screen(state.console);
  state.area_count = open_area_file(state.channels, state.config.data_directory);
  state.locks.push_back(take_lock(state.channels, state.config.data_directory + "SFFAREA.DAT"));
  check_master_list_is_its_own(state);
  state.resort->recover_interrupted_areas();
}

AreaRoute route_area(const Configuration& config, long area, int access_word) {
  // The skip test comes first: a skipped area is never copied either.
  if (static_cast<double>(access_word) >= static_cast<double>(config.skip_level)) {
    return AreaRoute::Skip;
  }
  double n = static_cast<double>(area);
  if (n >= config.first_cdrom_area && n <= config.last_cdrom_area) return AreaRoute::Cdrom;
  return AreaRoute::Resort;
}

namespace {

// The areas coming up, read from the area file ahead of their turn, so that
// the re-sorted ones among them are prepared ahead.
class AreasAhead {
 public:
  explicit AreasAhead(RunState& state)
      : state_(state),
        records_(state.channels),
        copies_cdrom_(upper_case_cdrom(state.config.cdrom_directory) != "NONE") {}

  struct Upcoming {
    Area area;
    AreaRoute route = AreaRoute::Skip;
    std::optional<std::string> host_directory;  // where the area's directory lies on the host
  };

  // The next area, in order; the ones after it are prepared ahead as far as
  // the run allows.
  Upcoming next() {
    fill();
    prepare_ahead();
    Upcoming u = std::move(window_.front());
    window_.pop_front();
    return u;
  }

  // Once an area's text is in the master list: the texts of the areas
  // prepared ahead that come next are placed after it, in order, up to the
  // first area whose text is not made yet or that writes to the master list
  // in its turn only (a copied CD-ROM listing).
  void place_texts() {
    for (const Upcoming& u : window_) {
      if (u.route == AreaRoute::Skip) continue;
      if (u.route == AreaRoute::Cdrom) {
        if (copies_cdrom_) break;
        continue;
      }
      if (state_.master->is_placed(u.area.number)) continue;
      const std::string* text = state_.resort->text_made_ahead(u.area.number);
      if (text == nullptr || !state_.master->place_ahead(u.area.number, *text)) break;
    }
  }

 private:
  static constexpr std::size_t kWindow = 16;

  void fill() {
    while (window_.size() < kWindow && read_ <= state_.area_count) {
      const std::string_view record = records_.record(read_);
      Upcoming u;
      u.area = Area{read_, area_directory(record)};
      u.route = route_area(state_.config, read_, access_word(record));
      window_.push_back(std::move(u));
      ++read_;
    }
  }

  // Re-sorted areas in order after the one whose turn it is (which is worked
  // on at once), while fewer than the run allows are ahead; an area is left
  // to its turn when an earlier one not yet sorted lies in the same host
  // directory, whatever DOS name either has.
  void prepare_ahead() {
    if (state_.areas_ahead <= 0) return;
    // The master-list texts placed since: their turns come first.
    if (auto writes = state_.master->take_writes_ahead()) state_.resort->hand_over(std::move(writes));
    std::set<std::string> earlier;
    bool first = true;
    for (Upcoming& u : window_) {
      const bool in_turn = std::exchange(first, false);
      if (u.route != AreaRoute::Resort) continue;
      if (!u.host_directory) {
        // The directory itself: the names in it are the preparing's to look up.
        Channels& ch = state_.channels;
        try {
          const std::string listing = ch.normalise(AreaNames(u.area.directory).listing);
          const FileInfo directory = ch.stat_directory(directory_of(listing));
          u.host_directory = directory.exists ? directory.host_path : "";
        } catch (const DosError&) {
          u.host_directory = "";  // its turn meets what is wrong with it
        }
      }
      const bool clear = !u.host_directory->empty() && earlier.insert(*u.host_directory).second;
      if (in_turn || state_.resort->is_ahead(u.area.number)) continue;
      if (state_.resort->ahead() >= static_cast<std::size_t>(state_.areas_ahead)) break;
      if (clear) state_.resort->prepare_ahead(u.area);
    }
  }

  RunState& state_;
  AreaRecords records_;
  const bool copies_cdrom_;
  std::deque<Upcoming> window_;
  long read_ = 1;
};

}  // namespace

void walk_areas(RunState& state) {
  AreasAhead ahead(state);
  for (long number = 1; number <= state.area_count; ++number) {
    state.area_in_turn = number;
    const AreasAhead::Upcoming upcoming = ahead.next();
    const Area& area = upcoming.area;
    switch (upcoming.route) {
      case AreaRoute::Skip:
        ++state.areas_skipped;
        break;
      case AreaRoute::Cdrom:
        state.master->copy_cdrom_area(area);
        ++state.areas_copied;
        break;
      case AreaRoute::Resort: {
        // The turn of an area prepared ahead is short: its lines go out
        // together at its end, or at whatever ends it.
        std::optional<Console::Batch> batch;
        if (state.resort->is_ahead(area.number)) batch.emplace(state.console);
        // A write ahead of its text is over before the turn may make it again.
        state.master->settle(area.number);
        std::optional<std::string> laid_out = state.resort->resort(area);
        state.master->append_area(area, laid_out ? &*laid_out : nullptr,
                                  state.resort->returned_text_made_ahead());
        if (laid_out) state.resort->give_back(std::move(*laid_out));
        ahead.place_texts();
        ++state.areas_resorted;
        break;
      }
    }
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

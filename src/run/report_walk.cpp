#include "run/report_walk.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "board/stop.h"
#include "io/ascii.h"
#include "master/cdrom_case.h"
#include "master/entry_layout.h"
#include "report/board_report.h"
#include "run/area_file.h"
#include "run/area_route.h"
#include "run/area_workers.h"
#include "run/configuration.h"
#include "run/run_sequence.h"

namespace listomat {

namespace {

// The areas read ahead of their turn at most: what they hold in memory is
// bounded by it, whatever the size of the board.
constexpr std::size_t kReportAhead = 16;

// Each area the report takes, in order: the re-sorted ones, and the CD-ROM
// ones while the copy is on; the others are counted as skipped.
WalkCounts walk_report_areas(RunState& state, const std::function<void(const ReportArea&)>& each) {
  WalkCounts counts;
  counts.areas = state.area_count;
  const std::string cdrom_directory = upper_case_cdrom(state.config.cdrom_directory);
  AreaRecords records(state.channels);
  for (long number = 1; number <= state.area_count; ++number) {
    const std::string_view record = records.record(number);
    const AreaRoute route = route_area(state.config, number, access_word(record));
    if (route == AreaRoute::Skip || (route == AreaRoute::Cdrom && cdrom_directory == "NONE")) {
      ++counts.skipped;
      continue;
    }
    ReportArea area{{number, area_directory(record)}};
    if (route == AreaRoute::Cdrom) {
      area.cdrom = true;
      area.listing = cdrom_listing_path(cdrom_directory, number);
      ++counts.cdrom;
    } else {
      ++counts.resorted;
    }
    each(area);
  }
  return counts;
}

// The configuration and the area file, as a night's start-up reads them.
void read_board(RunState& state) {
  state.configuration_path = state.base_directory + "\\" + state.command_argument;
  state.config = read_configuration(state.channels, state.configuration_path);
  state.area_count = open_area_file(state.channels, state.config.data_directory);
}

// The names of an ignore list: one a line (LF or CR LF), blank lines and
// lines starting with ';' or '#' left out, spaces around a name too.
std::vector<std::string> read_ignore_list(Channels& ch, const std::string& path) {
  ch.open(channel::kWhole, path, ChannelMode::Read);
  const std::string bytes = ch.read_rest(channel::kWhole);
  ch.close(channel::kWhole);
  std::vector<std::string> names;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    names.push_back(ascii_upper(line));
  }
  return names;
}

// The files of the run and the board that are no area's downloads.
std::set<std::string> own_files(RunState& state, const ReportRequest& request) {
  std::set<std::string> own;
  const Configuration& c = state.config;
  for (const std::string& name :
       {state.configuration_path, area_file_path(c.data_directory), c.master_header_file,
        c.master_list_path, state.progress_record(), state.chunk_file(1), state.chunk_file(2),
        request.new_files, request.ignore_list}) {
    if (name.empty()) continue;
    try {
      own.insert(state.channels.normalise(name));
    } catch (const DosError&) {
      // A name no file can have is no file in an area.
    }
  }
  own.insert(state.channels.normalise(state.base_directory + "\\LISTOMAT.NEW"));
  return own;
}

// The line an area's entries come under in the new-files list: its
// listing's first header line, else its number.
std::string name_line(long area, const std::string& heading) {
  return heading.empty() ? "File Area " + std::to_string(area) : heading;
}

LinePriority priority_of(const ReportLine& line) {
  return line.finding ? LinePriority::Warning : LinePriority::Info;
}

class NewFilesText {
 public:
  void add(long area, const std::string& heading, const NewEntries& news) {
    if (news.known == NewEntries::Known::Yes && news.entries.empty()) return;
    list_.text += "\r\n" + heading + "\r\n";
    if (news.known != NewEntries::Known::Yes) {
      ++list_.not_known;
      list_.text += "New files of File Area " + std::to_string(area) +
                    " not known: " + not_known_text(news) + "\r\n";
      return;
    }
    ++list_.areas;
    list_.entries += static_cast<long>(news.entries.size());
    for (const std::string& entry : news.entries) append_laid_out(list_.text, entry);
  }

  NewFiles done(std::string path) {
    NewFiles list = std::move(list_);
    list.path = std::move(path);
    const std::string title = list.entries == 0 ? "No new files since the last night."
                                                : "New files since the last night";
    list.text = title + "\r\n" + list.text;
    return list;
  }

 private:
  NewFiles list_;
};

}  // namespace

void check_new_files_path(RunState& state, const std::string& path) {
  Channels& ch = state.channels;
  const std::string list = ch.normalise(path);
  const std::string name = last_component(list);
  const bool board_name = name == "SFFILES.BBS" || name == "FILE_LST.OLD" ||
                          name == "LISTOMA3.TMP" || name.rfind("SFFILES.", 0) == 0;
  const Configuration& c = state.config;
  bool same = board_name;
  const FileInfo it = ch.stat(list);
  for (const std::string& other :
       {state.configuration_path, area_file_path(c.data_directory), c.master_header_file,
        c.master_list_path, state.progress_record(), state.chunk_file(1), state.chunk_file(2)}) {
    if (same) break;
    try {
      same = ch.normalise(other) == list || same_file(it, ch.stat(other));
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
    }
  }
  if (same) {
    throw DosError(DosFailure::AccessError,
                   "the new-files list " + list + " would replace a file of the board");
  }
}

int report_board(RunState& state, const ReportRequest& request, const ReportPrint& print,
                 NewFiles& new_files, BoardTotals& board_totals) {
  if (state.command_argument.empty()) throw Stop(StopKind::NoConfiguration);
  try {
    // Taken as a night takes it, and let go at once: a report during a
    // night would read listings whose areas are in flight.
    state.channels.lock(state.base_directory);
  } catch (const DosError& error) {
    if (error.failure() == DosFailure::PermissionDenied) throw BoardBusy{error};
    throw;
  }
  read_board(state);
  if (!request.new_files.empty()) check_new_files_path(state, request.new_files);
  ReportSettings settings;
  settings.header_lines = state.config.header_lines();
  if (!request.ignore_list.empty()) {
    settings.ignored = read_ignore_list(state.channels, request.ignore_list);
  }
  settings.own_files = own_files(state, request);
  BoardReport report(state.channels, settings);
  NewFilesText text;
  // An area's report waits mostly on the host for its directory's names and
  // their sizes: a few areas are read ahead on threads of their own, each
  // with channels of its own, and taken in area order.
  struct Ahead {
    ReportArea area;
    BoardReport::Prepared prepared;
    std::future<void> done;
  };
  std::deque<std::unique_ptr<Ahead>> ahead;  // outlives the workers, which wait for every task
  AreaWorkers workers(request.threads);
  FileSystem& board = state.channels.file_system();
  const DosCwd cwd = state.channels.cwd();
  const auto take_next = [&] {
    Ahead& next = *ahead.front();
    next.done.get();
    const AreaReport r = report.take(std::move(next.prepared));
    ahead.pop_front();
    for (const ReportLine& line : area_lines(r, request.form)) print(line.text, priority_of(line));
    if (r.news) text.add(r.area, name_line(r.area, r.heading), *r.news);
  };
  const WalkCounts walk = walk_report_areas(state, [&](const ReportArea& area) {
    ahead.push_back(std::make_unique<Ahead>(Ahead{area, {}, {}}));
    Ahead* a = ahead.back().get();
    a->done = workers.run([&report, &board, &cwd, a] {
      Channels channels(board, cwd);
      a->prepared = report.prepare(channels, a->area);
    });
    if (ahead.size() > kReportAhead) take_next();
  });
  while (!ahead.empty()) take_next();
  bool first = true;
  report.several_areas([&](const Finding& finding) {
    for (const ReportLine& line : several_areas_lines(finding, std::exchange(first, false),
                                                      request.form)) {
      print(line.text, priority_of(line));
    }
  });
  const BoardTotals& totals = report.totals();
  board_totals = totals;
  print(board_line(totals, walk, request.form), LinePriority::Info);
  new_files = text.done(request.new_files.empty() ? "" : state.channels.normalise(request.new_files));
  return totals.findings > 0 || totals.several_areas > 0 ? 1 : 0;
}

NewFiles gather_new_files(RunState& night, FileSystem& board, const std::string& path) {
  check_new_files_path(night, path);
  Channels channels(board, night.channels.cwd());
  RunState state(channels, night.console);
  state.base_directory = night.base_directory;
  state.command_argument = night.command_argument;
  state.configuration_path = night.configuration_path;
  state.config = night.config;
  state.area_count = open_area_file(channels, state.config.data_directory);
  const long headers = state.config.header_lines();
  NewFilesText text;
  walk_report_areas(state, [&](const ReportArea& area) {
    if (area.cdrom) return;
    const AreaNames names(area.area.directory);
    std::vector<std::string> lines;
    NewEntries news;
    try {
      lines = read_listing_lines(channels, names.listing);
      news = new_since_last_night(channels, area.area.directory, headers, &lines);
    } catch (const DosError& error) {
      if (error.failure() == DosFailure::Interrupted) throw;
      news.known = NewEntries::Known::Unread;
      news.why = error.describe();
    }
    const std::string heading = headers >= 1 && !lines.empty() ? lines.front() : "";
    text.add(area.area.number, name_line(area.area.number, heading), news);
  });
  channels.close_all();
  return text.done(night.channels.normalise(path));
}

void write_new_files(Channels& ch, const NewFiles& list) {
  const std::string temporary = ch.free_hidden_name(list.path, "lmtmp");
  try {
    ch.open_write(channel::kNewFiles, list.path, temporary);
    ch.write(channel::kNewFiles, list.text);
    ch.close(channel::kNewFiles);
  } catch (...) {
    ch.discard(channel::kNewFiles);
    throw;
  }
}

}  // namespace listomat

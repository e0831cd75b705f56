#include "run/driver.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "board/progress_slot.h"
#include "board/stop.h"
#include "io/ascii.h"
#include "io/channels.h"
#include "io/interrupt.h"
#include "run/read_only_file_system.h"
#include "run/run_sequence.h"
#include "run/run_state.h"

namespace listomat {

namespace {

// The command argument: leading spaces gone, a to z upper-cased, trailing
// spaces kept.
std::string command_argument(const std::string& tail) {
  // A tail of spaces alone gives an empty argument, which run_listomat turns into the
  // NoConfiguration stop; "  my.cfg " gives "MY.CFG ".
  std::size_t start = tail.find_first_not_of(' ');
  std::string arg = start == std::string::npos ? std::string() : tail.substr(start);
  return ascii_upper(arg);
}

// At a stop or a failure: the areas cut short are put back in order, the
// master list being written goes, and a record left with nothing in it
// goes. Returns what became of the last area's listing (the one the stop
// came in), if an area was cut short; a put-back that took anything says
// so in a line of its own, but the last one's at an interrupt, whose line
// says it.
std::string let_go_of_areas(RunState& state, bool say_put_back = true) {
  std::string listing;
  for (std::size_t k = 0; state.resort && k < state.cut_short.size(); ++k) {
    const PutBack put_back = state.resort->put_back(*state.cut_short[k]);
    const bool last = k + 1 == state.cut_short.size();
    if (put_back.acted && (say_put_back || !last)) state.console.warn(put_back.line);
    if (last) listing = put_back.line;
  }
  if (state.master) state.master->drop();
  if (state.record) state.record->remove_if_done();
  return listing;
}

// "Interrupted by Ctrl-C in File Area 6, before read C:\FILES\SFFILES.BBS:
// C:\FILES\SFFILES.BBS is whole.": the signal is noticed before an
// operation, which is never made, and the area it cut short is whole again.
std::string interrupted_line(const RunState& state, const DosError& error, int status,
                             const std::string& listing);

// A summary log names the area a stop or failure ended the night in; a
// full log's lines before it show it.
void name_area_in_turn(RunState& state) {
  if (state.area_in_turn == 0) return;
  state.console.summarise(
      "The night ends in File Area " + std::to_string(state.area_in_turn) + ".",
      LinePriority::Error);
}

int make_stop(RunState& state, const Stop& stop) {
  Console& console = state.console;
  console.begin_report();
  name_area_in_turn(state);
  let_go_of_areas(state);
  // The failure that led to the stop, so the operator sees which file it was.
  if (stop.cause()) {
    console.print_with_more(stop.cause()->describe(), stop.more_words(), LinePriority::Error);
  }
  if (!stop.detail().empty()) {
    // A detail is a sentence: its hint follows as one.
    std::string hint = stop.cause() ? std::string() : stop.hint();
    if (!hint.empty()) hint = " " + std::string(1, ascii_upper(hint[0])) + hint.substr(1) + ".";
    console.print_with_more(stop.detail(), hint, LinePriority::Error);
  }
  StopTone tone = stop.tone();
  console.tone(tone.frequency_hz, tone.ticks);
  for (const std::string& line : stop.lines()) console.print(line, LinePriority::Error);
  console.pause(3);
  console.restore_window();
  console.clear_screen();
  state.channels.shut_down();
  return stop.exit_status();
}

// `more`: the words after the message that the screen has no room for.
int failure_report(RunState& state, const std::string& message, int status,
                   const DosError* interrupt = nullptr, const std::string& more = {}) {
  Console& console = state.console;
  console.begin_report();
  name_area_in_turn(state);
  console.print("", LinePriority::Error);
  const std::string listing = let_go_of_areas(state, interrupt == nullptr);
  if (interrupt != nullptr) {
    console.print(interrupted_line(state, *interrupt, status, listing), LinePriority::Error);
  } else {
    console.print_with_more(message, more, LinePriority::Error);
  }
  state.channels.shut_down();
  if (console.interactive() && interrupt_signal() == 0) {
    console.print("");
    console.print("Press any key to return to system");
    console.wait_key();
  }
  return status;
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "Ctrl-C";
    case SIGTERM: return "SIGTERM";
  }
  return "signal " + std::to_string(signal_number);
}

std::string interrupted_line(const RunState& state, const DosError& error, int status,
                             const std::string& listing) {
  std::string line = "Interrupted by " + signal_name(status - kExitSignalBase);
  if (state.area_in_turn != 0) line += " in File Area " + std::to_string(state.area_in_turn);
  if (!error.where().empty()) line += (state.area_in_turn != 0 ? ", before " : " before ") + error.where();
  // Outside an area's turn no listing is cut short.
  line += ": " + (listing.empty() ? std::string("every listing is whole.") : listing);
  return line;
}

int failure_status(const DosError& error) {
  if (error.failure() == DosFailure::Interrupted) {
    // SIGTERM (15) gives 143; an interruption with no signal recorded counts as SIGINT and gives
    // 130.
    return 128 + (interrupt_signal() != 0 ? interrupt_signal() : SIGINT);
  }
  return kExitFailure;
}

// "1 problem", "no warnings".
std::string counted(long count, const std::string& what) {
  if (count == 0) return "no " + what + "s";
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// How the night would end on a problem of the check: its exit status and
// the ending's name.
std::pair<int, std::string> night_ending(const CheckFinding& finding) {
  if (finding.busy) return {kExitBusy, "another run holds the board"};
  if (finding.stop) return {finding.stop->exit_status(), finding.stop->name()};
  return {failure_status(*finding.failure), "failure report"};
}

// "File Area 6: C:\FILES\BIG\SFFILES.BBS: LISTOMAT is not able to handle
// over 700 files! (too-many-files stop, exit status 6)", or for a warning
// "...: warning: ...".
std::string finding_line(const CheckFinding& finding) {
  std::string line;
  if (finding.area != 0) line += "File Area " + std::to_string(finding.area) + ": ";
  if (!finding.path.empty() && !finding.path_in_text) line += finding.path + ": ";
  if (!finding.problem()) return line + "warning: " + finding.text;
  const auto [status, ending] = night_ending(finding);
  return line + finding.text + " (" + ending + ", exit status " + std::to_string(status) + ")";
}

// What a check found, as it is found: the first problem decides.
struct CheckTally {
  CheckOutcome outcome;
  int status = kExitNormal;
  std::string ending;

  void take(const CheckFinding& finding) {
    if (!finding.problem()) {
      ++outcome.warnings;
      return;
    }
    if (outcome.problems++ == 0) std::tie(status, ending) = night_ending(finding);
  }
};

std::string summary_line(const CheckCounts& counts, const CheckTally& tally) {
  std::string line = "Check: ";
  if (counts.areas_read) {
    line += std::to_string(counts.areas) + (counts.areas == 1 ? " area (" : " areas (") +
            std::to_string(counts.resorted) + " to re-sort, " + std::to_string(counts.copied) +
            " to copy, " + std::to_string(counts.skipped) + " to skip), ";
  } else {
    line += "no area read, ";
  }
  line += counted(tally.outcome.problems, "problem") + ", " +
          counted(tally.outcome.warnings, "warning") + ": ";
  if (tally.status == kExitNormal && tally.outcome.warnings == 0) {
    return line + "the night would run clean.";
  }
  if (tally.status == kExitNormal) {
    return line + "nothing would stop the night (exit status 0), but mind the " +
           (tally.outcome.warnings == 1 ? "warning" : "warnings") + " above.";
  }
  const std::string ending = tally.status == kExitBusy ? ": " : ", the ";
  return line + "the night would end with exit status " + std::to_string(tally.status) +
         ending + tally.ending + ".";
}

// How a check or a report that `error` ended with `status` ended, after
// its name: "interrupted by Ctrl-C", "failed: Disk not ready: read ...".
std::string ended_by(const DosError& error, int status) {
  if (error.failure() == DosFailure::Interrupted) {
    return "interrupted by " + signal_name(status - kExitSignalBase);
  }
  return "failed: " + error.describe();
}

// The night's new-files list, once the master list has its name; a failure
// is told and leaves the night's work as it is.
bool write_night_new_files(RunState& state, const NewFiles& list) {
  try {
    write_new_files(state.channels, list);
  } catch (const DosError& error) {
    state.console.print("The new-files list was not written: " + error.describe(),
                        LinePriority::Error);
    return false;
  }
  state.console.print("New files since the last night: " + std::to_string(list.entries) +
                      " in " + std::to_string(list.areas) +
                      (list.areas == 1 ? " area" : " areas") +
                      (list.not_known > 0 ? ", not known in " + std::to_string(list.not_known)
                                          : std::string()) +
                      "; written to " + list.path + ".");
  return true;
}

}  // namespace

std::string ending_line(const RunOutcome& outcome, int status) {
  const auto count = [](long n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
  };
  return "LISTOMAT ends: " + outcome.ending + ", exit status " + std::to_string(status) + "; " +
         count(outcome.areas, " area: ", " areas: ") + std::to_string(outcome.resorted) +
         " re-sorted, " + std::to_string(outcome.copied) + " copied, " +
         std::to_string(outcome.skipped) + " skipped; " +
         count(outcome.entries_written, " entry written, ", " entries written, ") +
         count(outcome.lines_taken_in, " upload line taken in", " upload lines taken in");
}

int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail, RunOutcome* outcome,
                 const RunOptions& options) {
  Channels channels(fs, cwd);
  RunState state(channels, console);
  // A slot of the record for each area in flight and one for the master list.
  const int most = static_cast<int>(kMostRecordSlots) - 2;
  state.areas_ahead = std::clamp(options.areas_ahead, 0, most);
  // With no thread to make the flushes on, each area lands in its turn.
  state.areas_landing = options.preparing_threads > 0
                            ? std::clamp(options.areas_landing, 0, most - state.areas_ahead)
                            : 0;
  state.preparing_threads = options.preparing_threads;
  RunOutcome ended;
  int status = kExitFailure;
  try {
    console.clear_screen();
    state.base_directory = cwd.current_directory();
    state.command_argument = command_argument(command_tail);
    if (state.command_argument.empty()) {
      throw Stop(StopKind::NoConfiguration)
          .with_detail("No configuration file is named; listomat --help tells how.");
    }
    start_up(state);
    std::optional<NewFiles> new_files;
    if (!options.new_files.empty()) {
      ReadOnlyFileSystem board(fs);
      new_files = gather_new_files(state, board, options.new_files);
    }
    walk_areas(state);
    end_run(state);
    ended.ending = "normal end";
    status = kExitNormal;
    if (new_files && !write_night_new_files(state, *new_files)) {
      ended.ending = "normal end, the new-files list not written";
      status = kExitOutputFailed;
    } else if (console.output_failed()) {
      ended.ending = "normal end, the log not all written";
      status = kExitOutputFailed;
    }
  } catch (const Stop& stop) {
    ended.ending = stop.name();
    status = make_stop(state, stop);
  } catch (const BoardBusy& busy) {
    ended.ending = "refused: another run holds the board";
    status = failure_report(state, busy.refusal.describe(), kExitBusy, nullptr,
                            busy.refusal.reason_words());
  } catch (const DosError& error) {
    status = failure_status(error);
    const bool interrupted = error.failure() == DosFailure::Interrupted;
    ended.ending = interrupted ? "interrupted by " + signal_name(status - kExitSignalBase)
                               : "failure report";
    status = failure_report(state, error.describe(), status, interrupted ? &error : nullptr,
                            error.reason_words());
  } catch (const std::exception& error) {
    ended.ending = "failure report";
    status = failure_report(state, std::string("Internal error: ") + error.what(), kExitFailure);
  }
  ended.areas = state.area_count;
  ended.resorted = state.areas_resorted;
  ended.copied = state.areas_copied;
  ended.skipped = state.areas_skipped;
  ended.entries_written = state.entries_written;
  ended.lines_taken_in = state.lines_taken_in;
  if (outcome != nullptr) *outcome = ended;
  return status;
}

int check_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                   const std::string& command_tail, const CheckHost& host,
                   CheckOutcome* outcome) {
  ReadOnlyFileSystem board(fs);
  Channels channels(board, cwd);
  RunState state(channels, console);
  CheckTally tally;
  const CheckReport report = [&](const CheckFinding& finding) {
    tally.take(finding);
    console.print(finding_line(finding),
                  finding.problem() ? LinePriority::Error : LinePriority::Warning);
  };
  int status = kExitFailure;
  try {
    state.base_directory = cwd.current_directory();
    state.command_argument = command_argument(command_tail);
    const CheckCounts counts = check_board(state, host, report);
    status = tally.status;
    const LinePriority priority = status != kExitNormal   ? LinePriority::Error
                                  : tally.outcome.warnings ? LinePriority::Warning
                                                           : LinePriority::Info;
    const std::string line = summary_line(counts, tally);
    console.print(line, priority);
    // A summary log keeps the check's summary too when all is well.
    if (priority == LinePriority::Info) console.summarise(line, priority);
    if (status == kExitNormal && console.output_failed()) status = kExitOutputFailed;
  } catch (const DosError& error) {
    status = failure_status(error);
    console.print("Check " + ended_by(error, status) + ".", LinePriority::Error);
  } catch (const std::exception& error) {
    console.print(std::string("Internal error: ") + error.what(), LinePriority::Error);
  }
  channels.shut_down();
  if (outcome != nullptr) *outcome = tally.outcome;
  return status;
}

int report_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                    const std::string& command_tail, const ReportRequest& request,
                    ReportOutcome* outcome) {
  ReadOnlyFileSystem board(fs);
  Channels channels(board, cwd);
  RunState state(channels, console);
  const ReportPrint print = [&](const std::string& line, LinePriority priority) {
    console.print(line, priority);
  };
  int status = kExitFailure;
  NewFiles new_files;
  BoardTotals totals;
  try {
    state.base_directory = cwd.current_directory();
    state.command_argument = command_argument(command_tail);
    status = report_board(state, request, print, new_files, totals);
    channels.close_all();
    if (!request.new_files.empty()) {
      Channels writing(fs, cwd);
      write_new_files(writing, new_files);
    }
    if (console.output_failed()) status = kExitOutputFailed;
  } catch (const Stop& stop) {
    status = stop.exit_status();
    console.print(stop.name() + ": " + (stop.cause() ? stop.cause()->describe() : stop.detail()),
                  LinePriority::Error);
  } catch (const BoardBusy& busy) {
    status = kExitBusy;
    console.print(busy.refusal.describe(), LinePriority::Error);
  } catch (const DosError& error) {
    status = failure_status(error);
    console.print("Report " + ended_by(error, status) + ".", LinePriority::Error);
  } catch (const std::exception& error) {
    console.print(std::string("Internal error: ") + error.what(), LinePriority::Error);
  }
  channels.shut_down();
  if (outcome != nullptr) *outcome = {totals.findings, totals.several_areas};
  return status;
}

}  // namespace listomat

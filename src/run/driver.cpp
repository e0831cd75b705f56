#include "run/driver.h"

#include <algorithm>
#include <csignal>

#include "board/stop.h"
#include "io/ascii.h"
#include "io/channels.h"
#include "io/interrupt.h"
#include "run/run_sequence.h"
#include "run/run_state.h"

namespace listomat {

namespace {

// The command argument: leading spaces gone, a to z upper-cased, trailing
// spaces kept.
std::string command_argument(const std::string& tail) {
  std::size_t start = tail.find_first_not_of(' ');
  std::string arg = start == std::string::npos ? std::string() : tail.substr(start);
  return ascii_upper(arg);
}

// At a stop or a failure: the area in progress is put back, the master list
// being written goes, and a record left with nothing in it goes.
void let_go_of_areas(RunState& state) {
  if (state.resort) state.resort->put_back_area_in_progress();
  if (state.master) state.master->drop();
  if (state.record) state.record->remove_if_done();
}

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
  if (stop.cause()) console.print(stop.cause()->describe(), LinePriority::Error);
  if (!stop.detail().empty()) console.print(stop.detail(), LinePriority::Error);
  StopTone tone = stop.tone();
  console.tone(tone.frequency_hz, tone.ticks);
  for (const std::string& line : stop.lines()) console.print(line, LinePriority::Error);
  console.pause(3);
  console.restore_window();
  console.clear_screen();
  state.channels.shut_down();
  return stop.exit_status();
}

int failure_report(RunState& state, const std::string& message, int status) {
  Console& console = state.console;
  console.begin_report();
  name_area_in_turn(state);
  console.print("", LinePriority::Error);
  let_go_of_areas(state);
  console.print(message, LinePriority::Error);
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

int failure_status(const DosError& error) {
  if (error.failure() == DosFailure::Interrupted) {
    return 128 + (interrupt_signal() != 0 ? interrupt_signal() : SIGINT);
  }
  return kExitFailure;
}

}  // namespace

int run_listomat(FileSystem& fs, const DosCwd& cwd, Console& console,
                 const std::string& command_tail, RunOutcome* outcome,
                 const RunOptions& options) {
  Channels channels(fs, cwd);
  RunState state(channels, console);
  state.areas_ahead = options.areas_ahead;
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
    walk_areas(state);
    end_run(state);
    ended.ending = "normal end";
    status = kExitNormal;
    if (console.output_failed()) {
      ended.ending = "normal end, the log not all written";
      status = kExitOutputFailed;
    }
  } catch (const Stop& stop) {
    ended.ending = stop.name();
    status = make_stop(state, stop);
  } catch (const BoardBusy& busy) {
    ended.ending = "refused: another run holds the board";
    status = failure_report(state, busy.refusal.describe(), kExitBusy);
  } catch (const DosError& error) {
    status = failure_status(error);
    ended.ending = error.failure() == DosFailure::Interrupted
                       ? "interrupted by " + signal_name(status - kExitSignalBase)
                       : "failure report";
    status = failure_report(state, error.describe(), status);
  } catch (const std::exception& error) {
    ended.ending = "failure report";
    status = failure_report(state, std::string("Internal error: ") + error.what(), kExitFailure);
  }
  ended.areas = state.area_count;
  ended.resorted = state.areas_resorted;
  ended.copied = state.areas_copied;
  ended.skipped = state.areas_skipped;
  if (outcome != nullptr) *outcome = ended;
  return status;
}

}  // namespace listomat

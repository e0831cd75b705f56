#include "run/run_sequence.h"

#include "io/number_text.h"
#include "master/cdrom_copy.h"
#include "master/master_list.h"
#include "resort/progress_record.h"
#include "resort/resort_area.h"
#include "run/area_file.h"

namespace listomat {

const char* const kAttributionLine = "LISTOMAT - file area listing sorter";
const char* const kVersionLine = "LISTOMAT Version 2.0";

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

void start_up(RunState& state) {
  // One run at a time from a base directory and on an area file: a second
  // run ends here before it touches anything.
  state.locks.push_back(state.channels.lock(state.base_directory));
  state.configuration_path = state.base_directory + "\\" + state.command_argument;
  state.config = read_configuration(state.channels, state.configuration_path);
  draw_title_screen(state.console);
  state.area_count = open_area_file(state.channels, state.config.data_directory);
  state.locks.push_back(state.channels.lock(state.config.data_directory + "SFFAREA.DAT"));
  recover_interrupted_area(state);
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

void walk_areas(RunState& state) {
  for (long area = 1; area <= state.area_count; ++area) {
    state.area = area;
    state.area_record = read_area_record(state.channels, area);
    switch (route_area(state.config, area, access_word(state.area_record))) {
      case AreaRoute::Skip:
        break;
      case AreaRoute::Cdrom:
        copy_cdrom_area(state);
        break;
      case AreaRoute::Resort:
        resort_area(state);
        append_area_to_master(state);
        break;
    }
  }
}

void end_run(RunState& state) {
  state.channels.close_all();
  remove_progress_record(state);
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

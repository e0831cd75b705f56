/*
 * Turns printed lines and tones into strings that a test can compare afterwards.
 */
#include "support/recording_display.h"

namespace listomat {

void RecordingDisplay::on_print(const Screen&, std::string_view text, bool line_end,
                                bool logged, LinePriority priority) {
  // Text not logged is dropped here whatever its priority, so an unlogged warning never reaches
  // `warnings`.
  if (!logged) return;
  log.append(text);
  if (line_end) log.push_back('\n');
  if (priority == LinePriority::Info) return;
  std::string& marked = priority == LinePriority::Warning ? warnings : errors;
  marked.append(text);
  marked.push_back('\n');
}

void RecordingDisplay::tone(int frequency_hz, int ticks) {
  events.push_back("tone " + std::to_string(frequency_hz) + " " + std::to_string(ticks));
}

}  // namespace listomat

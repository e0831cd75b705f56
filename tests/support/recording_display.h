// A display for tests: shows nothing, remembers what it was asked to do.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"

namespace listomat {

// A display for tests: shows nothing, remembers what it was asked to do.
class RecordingDisplay : public Display {
 public:
  void on_clear(const Screen&) override { events.push_back("clear"); }
  void on_window(const Screen&) override {}
  void on_locate(const Screen&) override {}
  void on_print(const Screen&, std::string_view text, bool line_end, bool logged,
                LinePriority priority) override;
  // Logged whole, as a log writes it.
  void on_line_with_more(const Screen& screen, std::string_view text, std::string_view more,
                         LinePriority priority) override {
    on_print(screen, std::string(text) + std::string(more), true, true, priority);
  }
  void bell() override { events.push_back("bell"); }
  void tone(int frequency_hz, int ticks) override;
  void pause(int ticks) override { events.push_back("pause " + std::to_string(ticks)); }
  void begin_report() override { events.push_back("report"); }
  bool interactive() const override { return false; }
  void wait_key() override { events.push_back("key"); }
  void restore() override {}
  OutputErrors output_errors() const override { return {fail_output ? EIO : 0, 0}; }

  bool fail_output = false;         // as if the log could not be written
  std::vector<std::string> events;  // "bell", "tone 75 20", "pause 55", ...
  std::string log;                  // the logged text, lines ended by "\n"
  std::string warnings;             // the texts printed as warnings, each ended by "\n"
  std::string errors;               // and as errors
};

}  // namespace listomat

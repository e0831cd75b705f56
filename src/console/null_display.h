// A display that shows nothing and asks for nothing: a step's lines go
// nowhere. Displays that keep only some of what a console does (the lines
// of an area prepared ahead, say) start from it.
#pragma once

#include <string_view>

#include "console/display.h"

namespace listomat {

class NullDisplay : public Display {
 public:
  void on_clear(const Screen&) override {}
  void on_window(const Screen&) override {}
  void on_locate(const Screen&) override {}
  void on_print(const Screen&, std::string_view, bool, bool, LinePriority) override {}
  void bell() override {}
  void tone(int, int) override {}
  void pause(int) override {}
  void begin_report() override {}
  bool interactive() const override { return false; }
  void wait_key() override {}
  void restore() override {}
  OutputErrors output_errors() const override { return {}; }
};

}  // namespace listomat

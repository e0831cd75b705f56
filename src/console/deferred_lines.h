// A display for a step that runs ahead of its turn (an area prepared while
// an earlier one is still being finished): what it prints waits, and is shown
// on the real console once its turn comes, in the order it was printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/display.h"

namespace listomat {

class DeferredLines : public Display {
 public:
  void on_clear(const Screen&) override {}
  void on_window(const Screen&) override {}
  void on_locate(const Screen&) override {}
  void on_print(const Screen&, std::string_view text, bool line_end, bool logged,
                LinePriority priority) override {
    lines_.push_back({std::string(text), line_end, logged, priority});
  }
  void bell() override {}
  void tone(int, int) override {}
  void pause(int) override {}
  void begin_report() override {}
  bool interactive() const override { return false; }
  void wait_key() override {}
  void restore() override {}
  OutputErrors output_errors() const override { return {}; }

  // Prints (or draws) every held text on `console`, in order.
  void show_on(Console& console) const;

 private:
  struct Deferred {
    std::string text;
    bool line_end;
    bool logged;
    LinePriority priority;
  };
  std::vector<Deferred> lines_;
};

}  // namespace listomat

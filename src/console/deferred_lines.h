// A display for a step that runs ahead of its turn (an area prepared while
// an earlier one is still being finished): what it prints waits, and is shown
// on the real console once its turn comes, in the order it was printed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/null_display.h"

namespace listomat {

class DeferredLines : public NullDisplay {
 public:
  void on_print(const Screen&, std::string_view text, bool line_end, bool logged,
                LinePriority priority) override {
    lines_.push_back({std::string(text), line_end, logged, priority});
  }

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

// A console whose lines wait on a DeferredLines, and their showing on
// `console` once their turn comes.
std::unique_ptr<Console> deferred_console();
void show_deferred(Console& deferred, Console& console);

}  // namespace listomat

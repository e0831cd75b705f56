#include "console/deferred_lines.h"

namespace listomat {

void DeferredLines::show_on(Console& console) const {
  // They tell of steps already done, so they go out together.
  const Console::Batch batch(console);
  for (const Deferred& line : lines_) {
    if (line.logged) {
      console.print(line.text, line.line_end, line.priority);
    } else {
      console.draw(line.text, line.line_end);
    }
  }
}

std::unique_ptr<Console> deferred_console() {
  return std::make_unique<Console>(std::make_unique<DeferredLines>());
}

void show_deferred(Console& deferred, Console& console) {
  static_cast<const DeferredLines&>(deferred.display()).show_on(console);
}

}  // namespace listomat

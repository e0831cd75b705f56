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

}  // namespace listomat

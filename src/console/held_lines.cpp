#include "console/held_lines.h"

namespace listomat {

void HeldLines::show_on(Console& console) const {
  // They tell of steps already done, so they go out together.
  const Console::Batch batch(console);
  for (const Held& h : held_) {
    if (h.logged) {
      console.print(h.text, h.line_end, h.priority);
    } else {
      console.draw(h.text, h.line_end);
    }
  }
}

}  // namespace listomat

#include "console/held_lines.h"

namespace listomat {

void HeldLines::show_on(Console& console) const {
  for (const Held& h : held_) {
    if (h.logged) {
      console.print(h.text, h.line_end);
    } else {
      console.draw(h.text, h.line_end);
    }
  }
}

}  // namespace listomat

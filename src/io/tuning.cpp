/*
 * Keeps one process-wide set of flags that callers read by reference, and clears those picked out
 * by a comma-separated list; the flags are plain bools with no lock.
 */
#include "io/tuning.h"

#include <stdexcept>

namespace listomat {

namespace {

Tuning g_tuning;

}  // namespace

const Tuning& tuning() { return g_tuning; }

void switch_off(std::string_view without) {
  const struct {
    std::string_view name;
    // A pointer to member, so one loop can clear whichever flag the name selects.
    bool Tuning::*on;
  } switches[] = {
      {"ahead", &Tuning::ahead},
      {"write-ahead", &Tuning::write_ahead},
      {"spellings", &Tuning::spellings},
      {"directories", &Tuning::directories},
      {"chunk-copies", &Tuning::chunk_copies},
      {"prefix-compare", &Tuning::prefix_compare},
      {"heap-kept", &Tuning::heap_kept},
      {"backup-kept", &Tuning::backup_kept},
      {"landing", &Tuning::landing},
      {"group-flush", &Tuning::group_flush},
      {"texts-let-go", &Tuning::texts_let_go},
  };
  while (!without.empty()) {
    // "ahead,,landing" yields "ahead", "" and "landing"; without a comma the name is all that
    // remains, and emptying `without` ends the loop.
    const std::size_t comma = without.find(',');
    const std::string_view name = without.substr(0, comma);
    without = comma == std::string_view::npos ? std::string_view() : without.substr(comma + 1);
    if (name.empty()) continue;
    bool known = false;
    for (const auto& s : switches) {
      if (s.name != name) continue;
      g_tuning.*(s.on) = false;
      known = true;
    }
    // Matching is exact, so " landing" with a space throws; names earlier in the list are already
    // off by then.
    if (!known) throw std::invalid_argument("no optimisation is called '" + std::string(name) + "'");
  }
}

}  // namespace listomat

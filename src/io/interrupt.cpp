#include "io/interrupt.h"

#include <atomic>

#include "io/dos_error.h"

namespace listomat {

namespace {
// Lock-free, so the signal handler may set it, and every thread sees it.
std::atomic<int> g_interrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void request_interrupt(int signal_number) noexcept {
  g_interrupt.store(signal_number, std::memory_order_relaxed);
}
int interrupt_signal() noexcept { return g_interrupt.load(std::memory_order_relaxed); }

void throw_if_interrupted(const char* where) {
  if (interrupt_signal() != 0) throw DosError(DosFailure::Interrupted, where);
}

}  // namespace listomat

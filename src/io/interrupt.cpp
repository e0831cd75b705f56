#include "io/interrupt.h"

#include <csignal>

#include "io/dos_error.h"

namespace listomat {

namespace {
volatile std::sig_atomic_t g_interrupt = 0;
}  // namespace

void request_interrupt(int signal_number) noexcept { g_interrupt = signal_number; }
int interrupt_signal() noexcept { return g_interrupt; }

void throw_if_interrupted(const char* where) {
  if (g_interrupt != 0) throw DosError(DosFailure::Interrupted, where);
}

}  // namespace listomat

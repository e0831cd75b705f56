// The interrupt a signal asks for: Ctrl-C, SIGTERM or SIGHUP sets it from the
// signal handler, and the next file operation, or any wait that the signal
// cut short, ends the run with "Interrupted".
#pragma once

namespace listomat {

// Set from a signal handler; 0 takes the request back (tests).
void request_interrupt(int signal_number) noexcept;
// The signal that asked for the interrupt, or 0.
int interrupt_signal() noexcept;
// Throws DosError "Interrupted" (at `where`) when an interrupt is pending.
void throw_if_interrupted(const char* where);

}  // namespace listomat

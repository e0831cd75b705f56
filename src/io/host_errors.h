// How host failures read to the operator, and the retrying of a system call
// that a signal cut short: a retry goes on only while no interrupt waits.
#pragma once

#include <cerrno>
#include <string>

#include "io/dos_error.h"
#include "io/interrupt.h"

namespace listomat {

// The board's failure for a host errno. ENOENT is "File not found" for the
// last component of a path and "Path not found" for a directory on the way.
DosFailure failure_for(int error, bool final_component = true);

[[noreturn]] void fail_with(int error, bool final_component = true);
[[noreturn]] void fail_after_effect(int error);
// The same, with the host's reason for `error` at `host_path`.
[[noreturn]] void fail_with(int error, const std::string& host_path, bool final_component = true);
[[noreturn]] void fail_after_effect(int error, const std::string& host_path);

// The host's reason in words, "permission denied: /srv/bbs/X" (the C
// library's text for `error`, in lower case).
std::string host_reason(int error, const std::string& host_path);

// Calls `call` until it returns something other than -1 with EINTR. A signal
// that asked the run to end stops the retrying with "Interrupted".
template <typename Call>
auto retry_interrupted(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
    throw_if_interrupted("");
  }
}

}  // namespace listomat

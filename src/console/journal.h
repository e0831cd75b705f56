// The systemd journal as the stream of a log: whether a descriptor is
// connected to it, as the service manager tells in JOURNAL_STREAM, and the
// prefix that files a line written there under its priority.
#pragma once

#include <string_view>

#include "console/display.h"

namespace listomat {

// True when `fd` is the stream that `journal_stream` ("device:inode", in
// decimal, as JOURNAL_STREAM holds it; null when the variable is not set)
// names.
bool is_journal_stream(int fd, const char* journal_stream);
// The same with this process's JOURNAL_STREAM.
bool is_journal_stream(int fd);

// "<3>" for an error, "<4>" for a warning, "<6>" for the rest: the syslog
// priority a line written to the journal begins with.
std::string_view journal_prefix(LinePriority priority);

}  // namespace listomat

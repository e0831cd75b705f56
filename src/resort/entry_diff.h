// What one listing holds that another does not, entry by entry. When the
// board writes to a listing while its new listing takes the name, the file
// that comes back holds what the board wrote; the next listing is made from
// it together with the entries the run had taken in before, and a listing
// is joined with lines added at its end without ever splitting a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/channels.h"

namespace listomat {

// The entries of a listing's bytes after its first `header_lines` lines, read
// by the board's line rules on a channel of `channels` (no file is opened;
// `path` names the file they came from), each continuation line joined to
// the entry before it; one with no entry before it stays an entry of its own.
std::vector<std::string> entries_of(Channels& channels, std::string_view path, std::string bytes,
                                    long header_lines);

// The entries `more` holds more often than `less` does, each as one line
// ended by CR LF, in the entry order.
std::string entries_beyond(Channels& channels, std::string_view path, std::string more,
                           std::string less, long header_lines);
// A file, and what it was made from: what it holds beyond that is what
// came into it. A file of uploads alone has no header lines.
struct Beyond {
  std::string file;
  std::string base;
  bool headed = true;
};
// The entries some of `files` hold beyond their bases that `listing` lacks,
// the same way: an entry as often as the file holding it most often holds
// it more than its base does, less as often as `listing` holds it; so lines
// two files share are taken once, and none that `listing` holds again.
std::string entries_missing(Channels& channels, std::string_view path,
                            const std::vector<Beyond>& files, std::string listing,
                            long header_lines);

// The lines of `text` by the board's line rules: a last line without its
// line end counts.
long lines_in(Channels& channels, std::string_view path, std::string text);

// `text` followed by `more`, where `more` begins a line of its own: Ctrl-Z
// bytes at the end of `text` go (the board's data would end there) and a
// line end is put in when its last line has none.
std::string joined(std::string text, std::string_view more);

}  // namespace listomat

// The entries new since the last night, from what the night keeps. After a
// night an area's SFFILES.BBS is its sorted listing and FILE_LST.OLD the
// listing as it stood before that sort; the board appends each upload's
// entry to SFFILES.BBS during the day. So while SFFILES.BBS still begins
// with the entries FILE_LST.OLD sorts into, everything after them is new.
// Where it does not (a listing edited, replaced, or sorted with uploads
// taken in during the night), or where there is no FILE_LST.OLD (the
// area's first night), the new entries are not known and nothing is guessed.
#pragma once

#include <string>
#include <vector>

namespace listomat {

struct NewEntries {
  enum class Known {
    Yes,
    NoBackup,  // no FILE_LST.OLD: the night has not sorted the area yet
    Changed,   // the listing is not last night's sorted one with entries after it
    Unread,    // the listing or its backup could not be read: `why`, the failure's line
  };
  Known known = Known::Yes;
  std::string why;
  std::string path;  // the file that could not be read, and its failure
  std::string failure;
  std::vector<std::string> entries;  // when known: the new entries, markers kept
};

// An area's entries after its first `header_lines` lines, as the night
// loads them: a continuation line joined to the entry before it (one with
// none before it an entry of its own), empty entries left out.
std::vector<std::string> listing_entries(const std::vector<std::string>& lines,
                                         long header_lines);

// The entries of `listing` (the lines of SFFILES.BBS) new since the night
// that sorted `backup` (the lines of FILE_LST.OLD) into it: `listing` must
// hold the same header lines, then `backup`'s entries in the night's order,
// and what follows them is new.
NewEntries new_entries(const std::vector<std::string>& listing,
                       const std::vector<std::string>& backup, long header_lines);

// Why the new entries are not known, in a few words ("" when they are).
std::string not_known_text(const NewEntries& found);

}  // namespace listomat

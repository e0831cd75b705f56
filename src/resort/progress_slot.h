// What the in-progress record says of an area between the moment its listing
// may move aside and its finish: the area, its directory, the host file the
// listing was before it moved and the file the new listing is being written
// to. With the two files known, a later run can tell the sorted listing from
// one that an upload made meanwhile, and never takes either for the other.
//
// The record file holds a fixed number of slots of fixed size, each its text
// ended by Ctrl-Z padding, so it is rewritten in place without changing its
// size; an all Ctrl-Z slot names no area. A slot reads, for area 6:
//
//   AREA 6
//   DIRECTORY C:\FILES\BIG\   (as the area file gives it)
//   LISTING 2049 1835012 66530
//   SORTED 2049 1835020
//
// (the device and file number of the listing and its size, then those of the
// new listing). A record of the earlier form, the area's number and
// directory alone, is still read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_system.h"

namespace listomat {

constexpr std::size_t kRecordSlotSize = 256;
constexpr std::size_t kRecordSlots = 8;
// Areas prepared ahead each hold a slot, beside the area in its turn.
constexpr int kMostAreasAhead = static_cast<int>(kRecordSlots) - 1;

struct ProgressSlot {
  long area = 0;
  std::string directory;  // as the area file gives it, e.g. "C:\FILES\"
  bool knows_files = false;  // false for a record of the earlier form
  FileId listing;            // the listing as it was before the move
  std::uint64_t listing_size = 0;
  FileId sorted;             // the file the new listing is written to
};

// The slot's bytes: the text, then Ctrl-Z up to kRecordSlotSize.
std::string format_progress_slot(const ProgressSlot& record);
// An emptied slot.
std::string empty_progress_slot();
// The area a slot names, or nothing for an emptied or unreadable slot.
std::optional<ProgressSlot> parse_progress_slot(std::string_view slot);

}  // namespace listomat

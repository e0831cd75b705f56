// What the in-progress record says of one area, from just before its new
// listing is written until the area is finished, or of the master list
// while it is written under its hidden name. With it a later run makes the
// area whole: it tells by what each file holds whether the new listing took
// the listing's name, which file holds what the board wrote meanwhile, and
// which of the files the area was writing go.
//
// The record file holds slots of a fixed size, each its text ended by Ctrl-Z
// padding, so a slot is rewritten in place without changing the file's
// size; an all Ctrl-Z slot names nothing. A slot reads, for area 6:
//
//   AREA 6
//   DIRECTORY C:\FILES\BIG\            (as the area file gives it)
//   NAME KEPT
//   LISTING 66530 0123456789abcdef0123456789abcdef
//   SORTED 66540 fedcba9876543210fedcba9876543210
//   WRITING .~SFFILES.BBS.lmtmp
//
// (the listing never leaves its name; the size and hash of what the file
// under the name held when the new listing was made from it, and of the new
// listing; the hidden files beside the listing that the area writes). From
// the area's second naming on, when the board wrote to the listing while
// the first took its name, a line "TAKING IN" says that the new listing
// holds lines the name does not, and "OLD .~SFFILES.BBS.lmtmp" names the
// hidden file that holds the listing as it was before the night, to become
// FILE_LST.OLD. For the master list:
//
//   MASTER C:\BBS\ALLFILES.TXT
//   WRITING .~ALLFILES.TXT.lmtmp
//
// Records of three earlier forms are still read: the form before, in which
// the listing moved aside to FILE_LST.OLD and uploads made meanwhile were set
// aside ("UPLOAD .~SFFILES.BBS.up1 120 0011..." lines); slots of 256 bytes
// that name the files by device and file number ("LISTING 2049 1835012
// 66530", "SORTED 2049 1835020"); and, earlier still, the area's number and
// directory alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/content.h"
#include "io/file_system.h"

namespace listomat {

constexpr std::size_t kRecordSlotSize = 2048;
// The most slots a record has, and a later run reads: the areas in flight
// are bounded by it.
constexpr std::size_t kMostRecordSlots = 64;
constexpr std::size_t kEarlierSlotSize = 256;  // the two earlier forms

struct ProgressSlot {
  // How the area's turn went, and how the slot knows its files.
  enum class Form {
    Kept,     // the listing never leaves its name; files known by what they hold
    Moved,    // the form before: the listing moved aside, files known by what they hold
    Numbers,  // moved aside, files known by device and file number
    Names,    // not known at all, the earliest form: the area and its directory
  };
  struct Upload {  // of the Moved form: a listing an upload made, set aside
    std::string name;  // a hidden name beside the listing
    Content content;
  };

  long area = 0;          // 0 in the master list's slot
  std::string directory;  // as the area file gives it, e.g. "C:\FILES\"
  std::string master;     // the master list's DOS path, in its slot
  Form form = Form::Kept;
  // What the file under the listing's name held when the new listing was
  // made from it (in the earlier forms: the listing before it moved).
  std::optional<Content> listing;
  std::optional<Content> sorted;   // the new listing, before it takes the name
  std::vector<std::string> writing;  // hidden names beside the listing
  // From a second naming on: the new listing holds lines the name does not,
  // so a put-back finishes its naming; and which hidden file holds the old
  // listing.
  bool taking_in = false;
  std::string old;
  std::vector<Upload> uploads;  // the Moved form's
  // The form before: the two files by number, the listing's size.
  FileId listing_number;
  std::uint64_t listing_size = 0;
  FileId sorted_number;

  bool names_master() const { return area == 0; }
};

// The slot's bytes: the text, then Ctrl-Z up to kRecordSlotSize. Throws
// std::length_error when the text does not fit (never a slot of the Kept
// form, whose lines are bounded; an earlier slot read back fitted before).
std::string format_progress_slot(const ProgressSlot& slot);
// An emptied slot.
std::string empty_progress_slot();
// What a slot of any form names, or nothing for an emptied or unreadable
// slot.
std::optional<ProgressSlot> parse_progress_slot(std::string_view slot);

}  // namespace listomat

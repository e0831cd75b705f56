// What the in-progress record says of one area, from just before its listing
// may move aside to its finish, or of the master list while it is written
// under its hidden name. With it a later run makes the area whole: it tells
// the listing that never moved, the sorted one and an upload apart by what
// each holds, takes in the uploads it set aside, and removes the files it
// was writing.
//
// The record file holds slots of a fixed size, each its text ended by Ctrl-Z
// padding, so a slot is rewritten in place without changing the file's
// size; an all Ctrl-Z slot names nothing. A slot reads, for area 6:
//
//   AREA 6
//   DIRECTORY C:\FILES\BIG\            (as the area file gives it)
//   LISTING 66530 0123456789abcdef0123456789abcdef
//   SORTED 66540 fedcba9876543210fedcba9876543210
//   WRITING .~SFFILES.BBS.lmtmp
//   UPLOAD .~SFFILES.BBS.up1 120 00112233445566778899aabbccddeeff
//
// (the listing before it moved and the new listing, each its size and
// hash; the hidden files beside the listing that the area writes, and the
// uploads it set aside there, in order), and for the master list:
//
//   MASTER C:\BBS\ALLFILES.TXT
//   WRITING .~ALLFILES.TXT.lmtmp
//
// Records of two earlier forms are still read: slots of 256 bytes that name
// the files by device and file number ("LISTING 2049 1835012 66530", "SORTED
// 2049 1835020"), and, earlier still, the area's number and directory alone.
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
  // How the slot knows the area's files.
  enum class Form {
    Contents,  // by what they hold
    Numbers,   // by device and file number: the form before
    Names,     // not at all, the earliest form: the area and its directory
  };
  struct Upload {
    std::string name;  // a hidden name beside the listing
    Content content;
  };

  long area = 0;          // 0 in the master list's slot
  std::string directory;  // as the area file gives it, e.g. "C:\FILES\"
  std::string master;     // the master list's DOS path, in its slot
  Form form = Form::Contents;
  std::optional<Content> listing;  // the listing as it was before the move
  std::optional<Content> sorted;   // the new listing, before it takes the name
  std::vector<std::string> writing;
  std::vector<Upload> uploads;
  // The form before: the two files by number, the listing's size.
  FileId listing_number;
  std::uint64_t listing_size = 0;
  FileId sorted_number;

  bool names_master() const { return area == 0; }
};

// The slot's bytes: the text, then Ctrl-Z up to kRecordSlotSize. Throws
// std::length_error when the text does not fit.
std::string format_progress_slot(const ProgressSlot& slot);
// An emptied slot.
std::string empty_progress_slot();
// What a slot of any form names, or nothing for an emptied or unreadable
// slot.
std::optional<ProgressSlot> parse_progress_slot(std::string_view slot);

}  // namespace listomat

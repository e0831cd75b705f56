// Which file a listing line names, as the report of the board reads a
// listing: an entry's file name is its first word, in the 8.3 form the
// board looks it up under. Lines that name no file (a comment, a section
// title, a divider, a continuation line) count for nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace listomat {

// The DOS name (upper case, 8.3 form) that a body line of a listing names,
// or nothing when it names none. A line names a file when
//  - it begins with neither a space, a tab nor a control character (byte
//    2, the continuation marker, is one: such a line continues an entry);
//  - its first word, up to the first space or control character, is a
//    name DOS can open: no two dots, none of "+,:;<=>[]|*?/\;
//  - that name in 8.3 form, as DOS opens it ("verylongfile.zip" is
//    VERYLONG.ZIP), holds a letter, a digit or a byte from 128 on, so a
//    divider of dashes names nothing.
std::optional<std::string> entry_file_name(std::string_view line);

}  // namespace listomat

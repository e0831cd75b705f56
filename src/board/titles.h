// The program's own lines, on the title screen and at the top of the master
// list: the attribution and the version, and the version's number.
#pragma once

namespace listomat {

inline constexpr const char* kAttributionLine = "LISTOMAT - file area listing sorter";
inline constexpr const char* kVersionLine = "LISTOMAT Version 2.0";
inline constexpr const char* kVersionNumber = "2.0";

}  // namespace listomat

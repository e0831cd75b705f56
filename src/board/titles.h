// The program's own lines, on the title screen and at the top of the master
// list: the attribution and the version.
#pragma once

namespace listomat {

inline constexpr const char* kAttributionLine = "LISTOMAT - file area listing sorter";
inline constexpr const char* kVersionLine = "LISTOMAT Version 2.0";

}  // namespace listomat

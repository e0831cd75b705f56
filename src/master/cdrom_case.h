// Upper-casing of the CD-ROM listing directory: a to z and the 32 lower-case
// letters of code page 850 above 127 that have an upper-case twin; every
// other byte stays.
#pragma once

#include <string>
#include <string_view>

namespace listomat {

unsigned char upper_case_byte(unsigned char byte);
std::string upper_case_cdrom(std::string_view text);

}  // namespace listomat

// DOS path rules: normalising a path as the board's programs would see it
// (drive, current directory, upper case, "." and "..", 8.3 names) and telling
// valid 8.3 names apart. Pure functions over text.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace listomat {

// The DOS current drive and each drive's current directory.
struct DosCwd {
  char drive = 'C';
  // Current directory of a drive without the drive, "\" or "\UTIL"; a drive
  // missing here has its root as current directory.
  std::map<char, std::string> dirs;
  // When the host's current directory lies in no drive, so the run starts at
  // the root of the lowest drive: that host directory, and the drives as
  // mapped ("C: = /srv/bbs, D: = /mnt/cdrom"), for the message that says why.
  std::string outside_every_drive;
  std::string drive_map;

  // "C:\UTIL" style text of the current drive's current directory.
  std::string current_directory() const;
};

// Normalises `path` into "D:\DIR\NAME.EXT" (the root is "D:\"), upper case,
// without "." or "..", every component forced into 8.3 form. Throws DosError:
// "Bad file name" for a bad name, "Path not found" for ".." at a drive's root.
std::string normalise_dos_path(std::string_view path, const DosCwd& cwd);

// One component as normalising leaves it: upper case, forced into 8.3 form
// ("verylongfile.zip" is "VERYLONG.ZIP"). Throws DosError "Bad file name"
// for a name no DOS name can be.
std::string dos_8_3_form(std::string_view component);

// True when `name` (one component, any case) is a valid 8.3 name as it stands.
bool is_valid_8_3(std::string_view name);

}  // namespace listomat

// The report of what the board really holds (listomat --report), a stage
// the run hands each area to, as it hands areas to the re-sort and the
// master list: each area's listing is set against its directory, as the
// board matches names (without regard to case, in 8.3 form, through the
// drive map), and what does not fit is handed back as findings; names
// listed in several areas are found once every area has been seen. It only
// reads: its channels lie on a file system that changes nothing.
//
// What it keeps from area to area is one small key per name listed, to
// find the names listed in several areas, in memory bounded whatever the
// size of the board (listed_names.h); everything else of an area goes with
// its turn.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/area_record.h"
#include "io/channels.h"
#include "report/listed_names.h"
#include "report/new_entries.h"

namespace listomat {

struct ReportSettings {
  long header_lines = 0;  // configuration item 9
  // Names the operator lists as ignored: patterns as the shell's (fnmatch),
  // in upper case, matched against a file's DOS name, or the host name of
  // one the board cannot reach, in upper case.
  std::vector<std::string> ignored;
  // The run's own files and the board's (the configuration, the area file,
  // the master list, ...), as normalised DOS paths: never unlisted files.
  std::set<std::string> own_files;
};

enum class FindingKind {
  Missing,           // an entry whose file is not in the area's directory
  Unlisted,          // a file in the directory that no entry names
  ListedAgain,       // a name listed more than once in the area
  SeveralHostNames,  // host files of one DOS name: the board reaches none for sure
  Unreachable,       // a host file under a name no DOS name reaches
  DriveMissing,      // the area's drive is not there (a CD-ROM not mounted)
  Unreadable,        // the listing or the directory cannot be read
  SameDirectory,     // the directory of an earlier area, reported there
  SeveralAreas,      // a name listed in several areas
};

struct Finding {
  FindingKind kind = FindingKind::Missing;
  long area = 0;     // 0 for a name listed in several areas
  std::string name{};  // the DOS name; the host name of an unreachable file;
                     // the DOS path of what cannot be read; "D:" of a drive
  std::uint64_t size = 0;               // an unlisted file's
  long times = 0;                       // how often a name is listed
  long other_area = 0;                  // the area whose directory it is
  std::string failure{};                // why it cannot be read
  std::vector<std::string> host_names{};  // the host files of one DOS name
  std::vector<long> areas{};            // the areas listing the name
  // Areas whose files of that name hold the same bytes, a group each.
  std::vector<std::vector<long>> same_bytes{};
};

// An area the run hands over: a re-sorted one, or a CD-ROM area whose
// ready-made listing is `listing`.
struct ReportArea {
  Area area;
  bool cdrom = false;
  std::string listing{};  // a CD-ROM area's listing; a re-sorted area's is in its directory
};

struct AreaReport {
  long area = 0;
  std::string directory;  // normalised, "C:\FILES\UTIL"
  std::string heading;    // the listing's first line, when it is a header line
  std::vector<Finding> findings;
  bool reconciled = false;  // listing and directory read: the totals hold
  long entries = 0;         // lines that name a file
  long files = 0;           // files the board reaches, the area's own left out
  std::uint64_t bytes = 0;  // and their sizes
  std::optional<NewEntries> news;  // a re-sorted area's entries new since the last night
};

struct BoardTotals {
  long areas = 0;          // areas reported
  long with_findings = 0;  // of those, areas with something to say
  long findings = 0;       // in the areas
  long several_areas = 0;  // names listed in several areas
  long entries = 0;
  long files = 0;
  std::uint64_t bytes = 0;
  long new_entries = 0;
  long news_not_known = 0;  // re-sorted areas whose new entries are not known
};

class BoardReport {
 public:
  BoardReport(Channels& channels, ReportSettings settings);

  // What is found of an area, on any thread, with channels of its own;
  // take() then counts it in, on the run's thread, in area order.
  struct Prepared;
  Prepared prepare(Channels& channels, const ReportArea& area) const;
  AreaReport take(Prepared prepared);
  // Both, on this report's own channels.
  AreaReport report_area(const ReportArea& area);
  // Once every area is reported: the names listed in several areas, and
  // whether their files hold the same bytes (a file is read only when its
  // size is another's); after each, a file that could not be read for it.
  void several_areas(const std::function<void(const Finding&)>& each);
  const BoardTotals& totals() const { return totals_; }

 private:
  void reconcile(Prepared& prepared, const std::vector<std::string>& lines,
                 const std::vector<DirectoryEntry>& entries) const;
  bool left_out(const std::string& directory, const std::string& dos_name) const;
  bool ignored(const std::string& name) const;
  std::vector<std::vector<long>> same_bytes(const std::vector<ListedName>& group,
                                            std::vector<Finding>& unread);

  Channels& ch_;
  const ReportSettings settings_;
  BoardTotals totals_;
  // Each directory reported (device and inode), and its first area.
  std::map<std::pair<std::uint64_t, std::uint64_t>, long> directories_;
  std::map<long, std::string> area_directories_;
  ListedNames listed_;  // a key for each name listed in each area

 public:
  struct Prepared {
    AreaReport report;
    // The directory (device and inode), when it was found.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> directory;
    std::vector<ListedName> listed;  // a key for each name it lists
  };
};

inline AreaReport BoardReport::report_area(const ReportArea& area) {
  return take(prepare(ch_, area));
}

// The lines of an area's listing or backup, as the night reads them.
std::vector<std::string> read_listing_lines(Channels& channels, const std::string& path);

// What a re-sorted area's SFFILES.BBS holds that is new since the last
// night, against its FILE_LST.OLD; a failure to read either is not known.
NewEntries new_since_last_night(Channels& channels, const std::string& area_directory,
                                long header_lines,
                                const std::vector<std::string>* listing_lines = nullptr);

}  // namespace listomat

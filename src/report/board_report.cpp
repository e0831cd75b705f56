/*
 * Sets each area's listing against its directory and turns what does not fit into findings.
 * prepare() does the reading for one area and leaves the report's own state alone; take() then
 * does the counting and keeps a key for each listed name. Areas have to reach take() in order,
 * because the first to bring a directory owns it and a later one is cut down to a single finding.
 * several_areas() comes last: it uses up those keys and finds files through the directories take()
 * recorded. A DosError met while reading becomes a finding or news that is not known, but an
 * interrupt goes on to the caller.
 */
#include "report/board_report.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "board/area_names.h"
#include "board/channel_numbers.h"
#include "io/ascii.h"
#include "io/dos_path.h"
#include "report/entry_name.h"

namespace listomat {

namespace {

// The names of an area's own files, which are not its downloads.
bool area_file(const std::string& dos_name) {
  // The comparison is exact, so the name has to come in upper case, as the keys of `on_disk` do.
  return dos_name == "SFFILES.BBS" || dos_name == "FILE_LST.OLD" || dos_name == "LISTOMA3.TMP";
}

std::string message_of(const DosError& error) { return std::string(failure_message(error.failure())); }

// A failure that ends the report rather than being one of its findings.
void pass_on_interrupt(const DosError& error) {
  if (error.failure() == DosFailure::Interrupted) throw error;
}

Finding unreadable(long area, std::string what, const DosError& error) {
  Finding f{FindingKind::Unreadable, area, std::move(what)};
  f.failure = message_of(error);
  return f;
}

// The host files under one DOS name in a directory.
struct OnDisk {
  // Holds more than one when names differ only in case: readme.txt and README.TXT share the key
  // README.TXT.
  std::vector<std::string> host_names;
  // The size of the host file seen last, so it is used only where there is just one.
  std::uint64_t size = 0;
};

}  // namespace

std::vector<std::string> read_listing_lines(Channels& ch, const std::string& path) {
  std::vector<std::string> lines;
  try {
    ch.open(channel::kListing, path, ChannelMode::Read);
    while (!ch.at_end(channel::kListing)) lines.push_back(ch.read_line(channel::kListing));
    ch.close(channel::kListing);
  } catch (...) {
    // The channel number is shared by every listing read, so it is given up on any exception, a
    // failed allocation included, before the next open.
    ch.discard(channel::kListing);
    throw;
  }
  return lines;
}

NewEntries new_since_last_night(Channels& ch, const std::string& area_directory,
                                long header_lines, const std::vector<std::string>* listing_lines) {
  const AreaNames names(area_directory);
  NewEntries found;
  // Follows the file being read, so that the handler can name the one that failed.
  std::string path = names.backup;
  try {
    if (!ch.exists(names.backup)) {
      found.known = NewEntries::Known::NoBackup;
      return found;
    }
    const std::vector<std::string> backup = read_listing_lines(ch, names.backup);
    // prepare() hands in the lines it has already read, so the listing is not read twice and both
    // results rest on the same text.
    if (listing_lines != nullptr) return new_entries(*listing_lines, backup, header_lines);
    path = names.listing;
    return new_entries(read_listing_lines(ch, names.listing), backup, header_lines);
  } catch (const DosError& error) {
    pass_on_interrupt(error);
    found.known = NewEntries::Known::Unread;
    found.why = error.describe();
    found.failure = message_of(error);
    // Normalising can fail as well; the path is then reported as it was built.
    try {
      found.path = ch.normalise(path);
    } catch (const DosError&) {
      found.path = path;
    }
    return found;
  }
}

BoardReport::BoardReport(Channels& channels, ReportSettings settings)
    : ch_(channels), settings_(std::move(settings)) {}

BoardReport::Prepared BoardReport::prepare(Channels& ch, const ReportArea& given) const {
  const long number = given.area.number;
  Prepared p;
  AreaReport& report = p.report;
  report.area = number;
  const AreaNames names(given.area.directory);
  const std::string listing = given.cdrom ? given.listing : names.listing;
  std::vector<std::string> lines;
  // Moved on before each step, so that an Unreadable finding names the directory or the listing
  // that was being read when the failure came.
  std::string looking_at = given.area.directory;
  try {
    // The listing's path serves here only to get at the directory, for a CD-ROM area too, whose
    // listing is named separately.
    report.directory = directory_of(ch.normalise(names.listing));
    looking_at = report.directory;
    // A drive whose directory is not there has nothing on it to set the
    // listing against.
    const std::string drive = report.directory.substr(0, 2);
    if (!ch.stat(drive + "\\").exists) {
      report.findings.push_back({FindingKind::DriveMissing, number, drive});
      return p;
    }
    const FileInfo dir = ch.stat_directory(report.directory);
    if (!dir.exists) throw DosError(DosFailure::PathNotFound);
    // Set before the listing is read, so take() can recognise a shared directory even when the
    // listing cannot be read.
    p.directory = {dir.id.device, dir.id.number};
    looking_at = ch.normalise(listing);
    lines = read_listing_lines(ch, listing);
    if (settings_.header_lines >= 1 && !lines.empty()) report.heading = lines.front();
    looking_at = report.directory;
    reconcile(p, lines, ch.file_system().list(report.directory));
  } catch (const DosError& error) {
    pass_on_interrupt(error);
    report.findings.push_back(unreadable(number, looking_at, error));
  }
  // Only a reconciled area is sure to have its whole listing in `lines`.
  if (report.reconciled && !given.cdrom) {
    report.news = new_since_last_night(ch, given.area.directory, settings_.header_lines, &lines);
    if (report.news->known == NewEntries::Known::Unread) {
      Finding f{FindingKind::Unreadable, number, report.news->path};
      f.failure = report.news->failure;
      report.findings.push_back(std::move(f));
    }
  }
  return p;
}

AreaReport BoardReport::take(Prepared prepared) {
  AreaReport& report = prepared.report;
  ++totals_.areas;
  if (prepared.directory) {
    // An entry already there is left as it is: if areas 3 and 7 share a directory, area 7 gets a
    // finding whose `other_area` is 3.
    const auto [first, fresh] = directories_.try_emplace(*prepared.directory, report.area);
    if (!fresh) {
      // Its listing is the earlier area's: reported there.
      AreaReport same;
      // Stays unreconciled and without news, so the steps below count only the area and its one
      // finding, and no file is totalled twice.
      same.area = report.area;
      same.directory = report.directory;
      Finding f{FindingKind::SameDirectory, report.area, report.directory};
      f.other_area = first->second;
      same.findings.push_back(std::move(f));
      report = std::move(same);
      prepared.listed.clear();
    }
  }
  if (report.reconciled) {
    // Recorded under the same condition as the keys, so same_bytes() finds a directory for the
    // area of every key.
    area_directories_[report.area] = report.directory;
    for (const ListedName& key : prepared.listed) listed_.add(key);
    totals_.entries += report.entries;
    totals_.files += report.files;
    totals_.bytes += report.bytes;
  }
  if (report.news) {
    if (report.news->known == NewEntries::Known::Yes) {
      totals_.new_entries += static_cast<long>(report.news->entries.size());
    } else {
      // A missing backup counts here too, though it makes no finding.
      ++totals_.news_not_known;
    }
  }
  totals_.findings += static_cast<long>(report.findings.size());
  if (!report.findings.empty()) ++totals_.with_findings;
  return std::move(report);
}

bool BoardReport::ignored(const std::string& name) const {
  const std::string upper = ascii_upper(name);
  return std::any_of(settings_.ignored.begin(), settings_.ignored.end(),
                     [&](const std::string& pattern) {
                       return ::fnmatch(pattern.c_str(), upper.c_str(), 0) == 0;
                     });
}

bool BoardReport::left_out(const std::string& directory, const std::string& dos_name) const {
  if (area_file(dos_name) || ignored(dos_name)) return true;
  // A root such as "C:\" is three characters long and already ends in a backslash; "C:\FILES"
  // needs one added to match the form in `own_files`.
  const std::string path = directory.size() == 3 ? directory + dos_name : directory + "\\" + dos_name;
  return settings_.own_files.count(path) != 0;
}

// The area's listing set against its directory.
void BoardReport::reconcile(Prepared& prepared, const std::vector<std::string>& lines,
                            const std::vector<DirectoryEntry>& entries) const {
  AreaReport& report = prepared.report;
  const long number = report.area;
  std::vector<Finding>& findings = report.findings;
  std::map<std::string, long> listed;  // DOS name -> times listed
  // A negative count would turn into a huge index and skip every line, so it is raised to 0.
  const auto headers = static_cast<std::size_t>(std::max(settings_.header_lines, 0L));
  for (std::size_t i = headers; i < lines.size(); ++i) {
    if (auto name = entry_file_name(lines[i])) {
      // A name on two lines adds 2 to `entries` but makes one ListedAgain finding and one key.
      ++listed[*name];
      ++report.entries;
    }
  }
  std::map<std::string, OnDisk> on_disk;  // DOS name -> its host files
  for (const DirectoryEntry& entry : entries) {
    if (!entry.regular || entry.name.front() == '.') continue;  // directories, hidden files
    if (!is_valid_8_3(entry.name)) {
      if (!ignored(entry.name)) findings.push_back({FindingKind::Unreachable, number, entry.name});
      continue;
    }
    OnDisk& file = on_disk[ascii_upper(entry.name)];
    file.host_names.push_back(entry.name);
    file.size = entry.size;
  }
  for (auto& [name, file] : on_disk) {
    // Passed over only here: the file stays in `on_disk`, so an entry that names it is not
    // reported as missing.
    if (left_out(report.directory, name)) continue;
    if (file.host_names.size() > 1) {
      std::sort(file.host_names.begin(), file.host_names.end());
      Finding f{FindingKind::SeveralHostNames, number, name};
      f.host_names = file.host_names;
      findings.push_back(std::move(f));
      continue;
    }
    ++report.files;
    report.bytes += file.size;
    if (listed.count(name) == 0) {
      Finding f{FindingKind::Unlisted, number, name};
      f.size = file.size;
      findings.push_back(std::move(f));
    }
  }
  for (const auto& [name, times] : listed) {
    const auto found = on_disk.find(name);
    const bool reached = found != on_disk.end() && found->second.host_names.size() == 1;
    if (found == on_disk.end()) findings.push_back({FindingKind::Missing, number, name});
    if (times > 1) {
      Finding f{FindingKind::ListedAgain, number, name};
      f.times = times;
      findings.push_back(std::move(f));
    }
    ListedName key{};
    std::memcpy(key.name, name.data(), std::min(name.size(), sizeof key.name));
    key.area = static_cast<std::uint32_t>(number);
    // A name with no file, or with several host files, still gets a key, so it counts among names
    // listed in several areas, but its bytes are not compared.
    key.size = reached ? found->second.size : ListedName::kNoFile;
    prepared.listed.push_back(key);
  }
  // In the order a reader looks for them, each kind by name.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    // The order of the kinds is that of their declaration in FindingKind, so moving one there
    // reorders the report.
    return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
  });
  // Set last, so a directory that could not be read leaves it false and take() adds nothing to the
  // entry and file totals.
  report.reconciled = true;
}

void BoardReport::several_areas(const std::function<void(const Finding&)>& each) {
  listed_.for_each_name([&](const std::vector<ListedName>& group) {
    // reconcile() makes one key per name and area, so two keys mean two areas, not a name repeated
    // in one.
    if (group.size() < 2) return;
    Finding f{FindingKind::SeveralAreas, 0, std::string(group.front().text())};
    for (const ListedName& key : group) f.areas.push_back(key.area);
    std::vector<Finding> unread;
    f.same_bytes = same_bytes(group, unread);
    ++totals_.several_areas;
    // Only the unread files join the findings total; the name itself is counted in
    // `several_areas`.
    totals_.findings += static_cast<long>(unread.size());
    each(f);
    for (const Finding& u : unread) each(u);
  });
}

// The areas whose files of one name hold the same bytes: a file is read only
// when its size is another's.
std::vector<std::vector<long>> BoardReport::same_bytes(const std::vector<ListedName>& group,
                                                       std::vector<Finding>& unread) {
  const std::string name(group.front().text());
  std::map<std::uint64_t, std::vector<long>> by_size;
  for (const ListedName& l : group) {
    if (l.size != ListedName::kNoFile) by_size[l.size].push_back(l.area);
  }
  std::vector<std::vector<long>> same;
  for (const auto& [size, areas] : by_size) {
    // With sizes 100, 100 and 200, only the first two files are read.
    if (areas.size() < 2) continue;
    if (size == 0) {  // empty files hold the same nothing: none is read
      same.push_back(areas);
      continue;
    }
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<long>> by_content;
    for (long area : areas) {
      const std::string path = area_directories_.at(area) + "\\" + name;
      try {
        const Content c = ch_.content_of_file(path);
        // A file whose size is no longer the one the directory gave joins no group.
        if (c.size == size) by_content[{c.high, c.low}].push_back(area);
      } catch (const DosError& error) {
        pass_on_interrupt(error);
        unread.push_back(unreadable(area, ch_.normalise(path), error));
      }
    }
    for (auto& [hash, alike] : by_content) {
      if (alike.size() > 1) same.push_back(std::move(alike));
    }
  }
  // Puts the groups in order of their first area instead of by size: {2, 9} and {1, 4} become {1,
  // 4} and {2, 9}.
  std::sort(same.begin(), same.end());
  return same;
}

}  // namespace listomat

/*
 * Turns findings and totals into text, either as plain lines or as one JSON object to a line. Each
 * form has its own pair of builders, one for a finding and one for an area's totals, and the
 * public functions choose between them by the ReportForm. A finding's kind decides which of its
 * fields are read and what its name stands for, so a new kind has to be handled in the plain text,
 * in the kind's JSON name and in the JSON fields alike. Nothing is printed here: the caller gets
 * strings, those for areas and findings flagged as finding or not.
 */
#include "report/report_lines.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "console/cp437.h"

namespace listomat {

namespace {

// Keys in the order they are put: "kind" first.
using json = nlohmann::ordered_json;

// A host name as plain text: printable ASCII as it is, any other byte as
// \xNN, since a host name's bytes are in no code page the board knows.
std::string host_text(const std::string& name) {
  std::string text;
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    // The backslash is escaped as well, as \x5C, so a backslash in the result can only begin an
    // escape and the text stays unambiguous.
    if (code >= 32 && code < 127 && c != '\\') {
      text += c;
    } else {
      // An escape takes four characters and the terminating zero, since the code is an unsigned
      // char and needs at most two hex digits. Through a signed char, a byte above 127 would print
      // as a longer, sign-extended number.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    }
  }
  return text;
}

std::string joined(const std::vector<long>& numbers, const char* between = ", ") {
  std::string text;
  for (const long n : numbers) {
    // A number's text is not empty, so an empty `text` means the first number: 3 and 7 give "3,
    // 7".
    if (!text.empty()) text += between;
    text += std::to_string(n);
  }
  return text;
}

// "1 finding", "3 areas".
std::string counted(long n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Only host names go through host_text; the other names are put in as the board's own bytes, which
// the JSON side converts to UTF-8 instead.
std::string plain_finding(const Finding& f) {
  switch (f.kind) {
    case FindingKind::Missing: return "listed but missing: " + f.name;
    case FindingKind::Unlisted:
      return "on disk but not listed: " + f.name + " (" + std::to_string(f.size) + " bytes)";
    case FindingKind::ListedAgain:
      return "listed " + std::to_string(f.times) + " times: " + f.name;
    case FindingKind::SeveralHostNames: {
      std::string text = "several host files for " + f.name + ":";
      for (const std::string& host : f.host_names) text += " \"" + host_text(host) + "\"";
      return text + " (the board cannot tell which it means)";
    }
    case FindingKind::Unreachable:
      return "not reachable by the board: \"" + host_text(f.name) + "\" (no 8.3 name)";
    case FindingKind::DriveMissing:
      return "the drive " + f.name + " is not there (a CD-ROM not mounted?): the area is not reported";
    case FindingKind::Unreadable: return "cannot be read: " + f.name + ": " + f.failure;
    case FindingKind::SameDirectory:
      return "the directory of File Area " + std::to_string(f.other_area) + ", reported there";
    case FindingKind::SeveralAreas: {
      // Areas 3, 7 and 9 with one group of 3 and 9 give "NAME: File Areas 3, 7, 9; the same bytes
      // in 3, 9"; each further group adds its own part.
      std::string text = f.name + ": File Areas " + joined(f.areas);
      for (const std::vector<long>& alike : f.same_bytes) {
        text += "; the same bytes in " + joined(alike);
      }
      return text;
    }
  }
  return {};
}

// These words are the "kind" values in the JSON output, so a script that reads the report depends
// on their spelling.
const char* kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::Missing: return "missing";
    case FindingKind::Unlisted: return "unlisted";
    case FindingKind::ListedAgain: return "listed_again";
    case FindingKind::SeveralHostNames: return "several_host_names";
    case FindingKind::Unreachable: return "unreachable";
    case FindingKind::DriveMissing: return "drive_missing";
    case FindingKind::Unreadable: return "unreadable";
    case FindingKind::SameDirectory: return "same_directory";
    case FindingKind::SeveralAreas: return "several_areas";
  }
  return "";
}

// One JSON line, plain ASCII: every other character as a \u escape, a host
// name's bytes that are no UTF-8 as U+FFFD.
std::string json_line(const json& object) {
  // The library's default error handler would throw on bytes that are no UTF-8, and one odd host
  // name would then end the report. The indent of -1 keeps the object on one line.
  return object.dump(-1, ' ', true, json::error_handler_t::replace);
}

json json_finding(const Finding& f) {
  json o{{"kind", kind_name(f.kind)}};
  // Area 0 means the finding names no single area, and the key is then left out rather than
  // written as 0.
  if (f.area != 0) o["area"] = f.area;
  switch (f.kind) {
    // The raw bytes go in without a code page conversion, since they come from the host and not
    // the board; json_line replaces what is no UTF-8.
    case FindingKind::Unreachable: o["host_name"] = f.name; break;
    case FindingKind::DriveMissing: o["drive"] = f.name; break;
    case FindingKind::Unreadable:
      o["path"] = cp437_to_utf8(f.name);
      o["failure"] = f.failure;
      break;
    case FindingKind::SameDirectory:
      o["directory"] = cp437_to_utf8(f.name);
      o["as_area"] = f.other_area;
      break;
    default: o["name"] = cp437_to_utf8(f.name); break;
  }
  // The extra fields are added after the switch so they follow the name: the ordered object writes
  // its keys as they were inserted.
  if (f.kind == FindingKind::Unlisted) o["size"] = f.size;
  if (f.kind == FindingKind::ListedAgain) o["times"] = f.times;
  if (f.kind == FindingKind::SeveralHostNames) o["host_names"] = f.host_names;
  if (f.kind == FindingKind::SeveralAreas) {
    o["areas"] = f.areas;
    o["same_bytes"] = f.same_bytes;
  }
  return o;
}

std::string totals_text(const AreaReport& r) {
  std::string text = std::to_string(r.entries) + " entries, " + std::to_string(r.files) +
                     " files, " + std::to_string(r.bytes) + " bytes";
  // `news` may be unset, and has to be tested before it is read; the text then ends after the
  // bytes.
  if (!r.news) return text;
  if (r.news->known == NewEntries::Known::Yes) {
    return text + "; " + std::to_string(r.news->entries.size()) + " new since the last night";
  }
  return text + "; new since the last night not known: " + not_known_text(*r.news);
}

json json_totals(const AreaReport& r) {
  json o{{"kind", "area"},         {"area", r.area},   {"directory", cp437_to_utf8(r.directory)},
         {"findings", r.findings.size()}};
  // Without a reconciled area the three counts are left out, so a reader does not take them for
  // real zeros.
  if (r.reconciled) {
    o["entries"] = r.entries;
    o["files"] = r.files;
    o["bytes"] = r.bytes;
  }
  if (r.news) {
    if (r.news->known == NewEntries::Known::Yes) {
      o["new"] = r.news->entries.size();
    } else {
      // Null keeps "not known" apart from 0, which says that no entry is new.
      o["new"] = nullptr;
      o["new_not_known"] = not_known_text(*r.news);
    }
  }
  return o;
}

}  // namespace

std::vector<ReportLine> area_lines(const AreaReport& report, ReportForm form) {
  std::vector<ReportLine> lines;
  if (form == ReportForm::Json) {
    for (const Finding& f : report.findings) lines.push_back({json_line(json_finding(f)), true});
    // The totals object is written even for an area without findings, where the plain form gives
    // no lines at all. Its finding flag stays false.
    lines.push_back({json_line(json_totals(report))});
    return lines;
  }
  if (report.findings.empty()) return lines;
  lines.push_back({"File Area " + std::to_string(report.area) + ": " + report.directory, true});
  for (const Finding& f : report.findings) lines.push_back({"  " + plain_finding(f), true});
  if (report.reconciled) lines.push_back({"  " + totals_text(report)});
  return lines;
}

std::vector<ReportLine> several_areas_lines(const Finding& finding, bool first, ReportForm form) {
  // `first` matters only to the plain form's heading; a JSON object carries its own kind.
  if (form == ReportForm::Json) return {{json_line(json_finding(finding)), true}};
  std::vector<ReportLine> lines;
  if (first) lines.push_back({"Listed in several areas:", true});
  lines.push_back({"  " + plain_finding(finding), true});
  return lines;
}

// "areas" counts what the walk took from the area file and "reported" comes from the report's
// totals, so the two may differ.
std::string board_line(const BoardTotals& t, const WalkCounts& walk, ReportForm form) {
  if (form == ReportForm::Json) {
    return json_line(json{{"kind", "board"},
                          {"areas", walk.areas},
                          {"resorted", walk.resorted},
                          {"cdrom", walk.cdrom},
                          {"skipped", walk.skipped},
                          {"reported", t.areas},
                          {"with_findings", t.with_findings},
                          {"findings", t.findings},
                          {"several_areas", t.several_areas},
                          {"entries", t.entries},
                          {"files", t.files},
                          {"bytes", t.bytes},
                          {"new", t.new_entries},
                          {"new_not_known", t.news_not_known}});
  }
  std::string line = "Report: " + std::to_string(walk.areas) +
                     (walk.areas == 1 ? " area (" : " areas (") + std::to_string(walk.resorted) +
                     " re-sorted, " + std::to_string(walk.cdrom) + " CD-ROM, " +
                     std::to_string(walk.skipped) + " skipped): " + std::to_string(t.entries) +
                     " entries, " + std::to_string(t.files) + " files, " +
                     std::to_string(t.bytes) + " bytes; " + std::to_string(t.new_entries) +
                     " new since the last night";
  if (t.news_not_known > 0) {
    line += " (not known in " + std::to_string(t.news_not_known) +
            (t.news_not_known == 1 ? " area)" : " areas)");
  }
  // Both counts must be 0, because names listed in several areas are counted apart from the
  // findings. Areas whose new entries are not known do not count as out of place.
  if (t.findings == 0 && t.several_areas == 0) return line + "; nothing out of place.";
  std::string found;
  if (t.findings > 0) found = counted(t.findings, "finding") + " in " + counted(t.with_findings, "area");
  if (t.several_areas > 0) {
    // With 3 findings in 2 areas and 1 shared name the line ends "; 3 findings in 2 areas, 1 name
    // listed in several areas."
    found += (found.empty() ? "" : ", ") + counted(t.several_areas, "name") +
             " listed in several areas";
  }
  return line + "; " + found + ".";
}

}  // namespace listomat

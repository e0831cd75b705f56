// The lines the report prints: a plain report to read in the morning, one
// section for each area with something to say and the board's totals at
// the end; or JSON Lines for scripts and web pages, one object for each
// finding, for each area's totals and for the board's. Names are the
// board's bytes (code page 437): the console shows a plain line's, and JSON
// carries them as Unicode, every line plain ASCII with \u escapes.
#pragma once

#include <string>
#include <vector>

#include "report/board_report.h"

namespace listomat {

enum class ReportForm { Plain, Json };

struct ReportLine {
  std::string text;
  bool finding = false;  // a finding, or the heading it comes under
};

// An area's lines: in plain, none when it has nothing to say, else its
// heading, a line for each finding and its totals.
std::vector<ReportLine> area_lines(const AreaReport& report, ReportForm form);
// A name listed in several areas (or a file that could not be read for it):
// in plain, under a heading of their own before the first.
std::vector<ReportLine> several_areas_lines(const Finding& finding, bool first, ReportForm form);

// The areas of the area file as the walk took them.
struct WalkCounts {
  long areas = 0;
  long resorted = 0;
  long cdrom = 0;   // CD-ROM areas reported
  long skipped = 0;  // by their access word, or CD-ROM areas with the copy off
};
std::string board_line(const BoardTotals& totals, const WalkCounts& walk, ReportForm form);

}  // namespace listomat

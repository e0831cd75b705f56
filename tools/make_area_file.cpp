// listomat-areas: writes the board's area file SFFAREA.DAT from a text
// description of its file areas, one area a line: the access word, then the
// area's DOS directory ending with a backslash, e.g. "10 C:\FILES\UTIL\".
// Lines starting with '#' and blank lines are ignored. Records come out in
// the order of the lines, so the first area line is area 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "area_description.h"

namespace {

constexpr int kExitBad = 2;

const char kUsage[] =
    "Usage: listomat-areas AREAS.TXT SFFAREA.DAT\n"
    "\n"
    "Writes the area file SFFAREA.DAT (one 256-byte record per area) from\n"
    "AREAS.TXT, which names one area a line: the access word (-32768..32767)\n"
    "and the area's DOS directory ending with a backslash (at most 60\n"
    "characters), e.g. \"10 C:\\FILES\\UTIL\\\". Lines starting with '#' and\n"
    "blank lines are ignored; the first area line is area 1.\n";

int fail(const std::string& message) {
  std::cerr << "listomat-areas: " << message << "\n";
  return kExitBad;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace listomat::tools;
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return kExitBad;
  }
  const std::string in_path = argv[1], out_path = argv[2];

  std::ifstream in(in_path, std::ios::binary);
  if (!in) return fail("cannot read " + in_path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("cannot read " + in_path);

  std::string bytes;
  std::size_t count = 0;
  try {
    const auto areas = parse_area_description(text.str());
    count = areas.size();
    bytes = area_file_bytes(areas);
  } catch (const DescriptionError& error) {
    return fail(in_path + " " + error.what());
  }

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + out_path + ": " + std::strerror(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail("cannot write " + out_path);
  std::cout << "listomat-areas: " << count << (count == 1 ? " area" : " areas") << " written to "
            << out_path << "\n";
  return 0;
}

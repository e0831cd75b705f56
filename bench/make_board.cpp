// listomat-make-board: writes a synthetic board for timing LISTOMAT. DIR
// becomes drive C: with the configuration BBS/LISTOMAT.CFG, the area file
// BBS/SFFAREA.DAT, the master header BBS/HEADER.TXT and AREAS areas (C:\A0001
// and on), each with an unsorted SFFILES.BBS of two header lines and entries
// with continuation lines.
//
// Every fifth area holds a large listing (640 to 680 entries of about 100
// characters) that the entry store cannot hold at once, so it is sorted in
// two chunks and merged; the other areas hold about ENTRIES entries of about
// 75 characters and are sorted in memory. About one entry in twenty is 160
// characters or more, with continuation markers past column 160, so the
// write-back breaks it into lines again. The same SEED gives the same board.
//
// With --exact every area is an ordinary one of exactly ENTRIES entries, up
// to the 699 an area holds (a board of one 699-entry area is timed against
// sort); such an area may be large enough to spill.
//
// With --files every area's directory also holds an empty file of each name
// its listing lists, for timing listomat --report, but for a few things out
// of place: about one listed file in a hundred is missing, an area in ten
// has an extra file no entry names and an entry listed twice, and every
// tenth area lists SHARED.ZIP, whose files are alike.
//
// Usage: listomat-make-board DIR AREAS ENTRIES [SEED] [--exact] [--files]
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace listomat::bench {

namespace {

constexpr char kMarker = '\x02';
constexpr long kMaxAreas = 9999;  // area directories are A0001 to A9999
// Normal areas must stay under the point where loading spills to chunks
// (about 62,000 bytes of entries) and under the 699 entries an area holds.
constexpr long kMaxEntries = 600;
constexpr long kMaxExactEntries = 699;  // the most an area holds
constexpr int kExitBad = 2;

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A whole number from lo to hi, both included.
  long between(long lo, long hi) {
    return lo + static_cast<long>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool one_in(long n) { return between(1, n) == 1; }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {
    "archive", "viewer", "tool",    "for",     "DOS",     "with",    "menus",  "and",
    "help",    "fast",   "small",   "disk",    "files",   "text",    "sorts",  "prints",
    "modem",   "board",  "colour",  "EGA",     "VGA",     "mouse",   "game",   "demo",
    "update",  "new",    "version", "reads",   "writes",  "users",   "music",  "screens",
    "Caf\x82", "Men\x81", "\x9a" "bersicht", "Espa\xa4ol", "Gr\x94\xe1" "e", "na\x8bve",
};
constexpr long kWordCount = static_cast<long>(sizeof kWords / sizeof kWords[0]);

// Words joined by spaces, at least `length` characters.
std::string words(Random& random, long length) {
  std::string s = kWords[random.between(0, kWordCount - 1)];
  while (static_cast<long>(s.size()) < length) {
    s += ' ';
    s += kWords[random.between(0, kWordCount - 1)];
  }
  return s;
}

// File name, size and date, 33 characters, so the description starts in
// column 34 where the master list sets continuation pieces.
std::string entry_head(Random& random, std::string& name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char* const kExtensions[] = {"ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE", "TXT"};
  name.clear();
  const long length = random.between(3, 8);
  for (long i = 0; i < length; ++i) name += kLetters[random.between(0, 35)];
  name += '.';
  name += kExtensions[random.between(0, 6)];
  char head[64];
  std::snprintf(head, sizeof head, "%-12s  %7ld  %02ld-%02ld-9%ld  ", name.c_str(),
                random.between(1000, 2000000), random.between(1, 12), random.between(1, 28),
                random.between(0, 5));
  return head;
}

// One entry as listing lines: the first line and its continuation lines.
std::string entry_lines(Random& random, bool large_area, std::string& name) {
  std::string out = entry_head(random, name);
  auto line_end = [&out] { out += "\r\n"; };
  if (random.one_in(20)) {
    // A long entry: markers at about columns 74, 120, 166 and 212.
    out += words(random, 40);
    line_end();
    for (int i = 0; i < 4; ++i) {
      out += kMarker;
      out += words(random, 44);
      line_end();
    }
    return out;
  }
  if (large_area) {
    out += words(random, random.between(50, 62));
    line_end();
    if (random.one_in(5)) {
      out += kMarker;
      out += words(random, 16);
      line_end();
    }
    return out;
  }
  out += words(random, random.between(18, 40));
  line_end();
  const long continuations = random.one_in(3) ? random.between(1, 2) : 0;
  for (long i = 0; i < continuations; ++i) {
    out += kMarker;
    out += words(random, random.between(14, 30));
    line_end();
  }
  return out;
}

std::string crlf_lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

void make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string area_record(const std::string& directory) {
  std::string r(256, '\0');
  r[0] = 10;  // access word 10, below the skip level of 100
  r[43] = static_cast<char>(directory.size());
  r.replace(44, directory.size(), directory);
  return r;
}

bool parse_number(const char* text, long lo, long hi, long& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

}  // namespace

// The files of an area's listing, empty, but about one in a hundred; an
// area in ten gets an extra one no entry names.
void write_files(const std::string& dir, const std::vector<std::string>& names, long area,
                 Random& random) {
  for (const std::string& name : names) {
    if (!random.one_in(100)) write_file(dir + "/" + name, "");
  }
  if (area % 10 == 3) write_file(dir + "/EXTRA.ZIP", "");
}

int make_board(int argc, char** argv) {
  bool exact = false;
  bool files = false;
  while (argc > 4 && (std::strcmp(argv[argc - 1], "--exact") == 0 ||
                      std::strcmp(argv[argc - 1], "--files") == 0)) {
    (std::strcmp(argv[argc - 1], "--exact") == 0 ? exact : files) = true;
    --argc;
  }
  const int given = argc;
  if (given < 4 || given > 5) {
    std::cerr << "Usage: listomat-make-board DIR AREAS ENTRIES [SEED] [--exact] [--files]\n"
                 "Writes a synthetic board with DIR as drive C: (AREAS 1.." << kMaxAreas
              << ", ENTRIES 0.." << kMaxEntries << " per ordinary area, SEED default 1;\n"
              << "--exact: every area ordinary with exactly ENTRIES entries, 0.."
              << kMaxExactEntries << "; --files: an empty file of each listed name, but a few).\n";
    return kExitBad;
  }
  long areas = 0, entries = 0, seed = 1;
  if (!parse_number(argv[2], 1, kMaxAreas, areas)) {
    std::cerr << "listomat-make-board: AREAS must be 1.." << kMaxAreas << "\n";
    return kExitBad;
  }
  if (!parse_number(argv[3], 0, exact ? kMaxExactEntries : kMaxEntries, entries)) {
    if (exact) {
      std::cerr << "listomat-make-board: ENTRIES must be 0.." << kMaxExactEntries
                << " (an area holds no more)\n";
    } else {
      std::cerr << "listomat-make-board: ENTRIES must be 0.." << kMaxEntries
                << " (more would make ordinary areas spill)\n";
    }
    return kExitBad;
  }
  if (given == 5 && !parse_number(argv[4], 0, 2147483647L, seed)) {
    std::cerr << "listomat-make-board: SEED must be a whole number from 0\n";
    return kExitBad;
  }

  const std::string root = argv[1];
  try {
    make_directory(root);
    make_directory(root + "/BBS");
    write_file(root + "/BBS/LISTOMAT.CFG",
               crlf_lines({"Bench board", "Bench sysop", "0", "C:\\BBS\\", "100", "0", "0",
                           "NONE", "2", "C:\\BBS\\HEADER.TXT", "C:\\BBS\\ALLFILES.TXT", "YES"}));
    write_file(root + "/BBS/HEADER.TXT",
               crlf_lines({"All files of the bench board", std::string(78, '\xcd'), ""}));

    Random random(static_cast<std::uint64_t>(seed));
    // The files' own, so a board with --files lists what one without does,
    // and a few entries more.
    Random file_random(static_cast<std::uint64_t>(seed) + 1);
    std::string records;
    std::uint64_t listing_bytes = 0;
    for (long area = 1; area <= areas; ++area) {
      char name[24];
      std::snprintf(name, sizeof name, "A%04ld", area);
      records += area_record(std::string("C:\\") + name + "\\");
      make_directory(root + "/" + name);

      const bool large = !exact && area % 5 == 0;
      const long count = exact   ? entries
                         : large ? random.between(640, 680)
                                 : entries - random.between(0, entries / 20);
      std::string listing = crlf_lines({std::string("Area ") + std::to_string(area) +
                                            (large ? ": a large area" : ": an ordinary area"),
                                        std::string(78, '\xc4')});
      std::vector<std::string> names;
      std::string entry_name;
      for (long i = 0; i < count; ++i) {
        listing += entry_lines(random, large, entry_name);
        names.push_back(entry_name);
      }
      if (files && area % 10 == 0) {
        listing += "SHARED.ZIP        1  01-01-95  listed in every tenth area\r\n";
        names.push_back("SHARED.ZIP");
      }
      if (files && area % 10 == 7 && !names.empty()) {
        listing += names.front() + "  listed twice\r\n";
      }
      if (files) write_files(root + "/" + name, names, area, file_random);
      listing_bytes += listing.size();
      write_file(root + "/" + name + "/SFFILES.BBS", listing);
    }
    write_file(root + "/BBS/SFFAREA.DAT", records);
    std::cout << "listomat-make-board: " << areas << " areas, " << listing_bytes
              << " bytes of listings in " << root << "\n";
  } catch (const std::exception& e) {
    std::cerr << "listomat-make-board: " << e.what() << "\n";
    return kExitBad;
  }
  return 0;
}

}  // namespace listomat::bench

int main(int argc, char** argv) { return listomat::bench::make_board(argc, argv); }

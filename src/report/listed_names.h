// The names listed in every area of the board, kept so the names listed in
// several areas can be found once every area has been seen, in memory that
// stays the same whatever the size of the board: the keys come in sorted
// runs of a bounded size, each full run written to a temporary file of the
// host's (never the board's: it is unlinked as it is made, and gone with
// the process), and the runs are merged at the end. Where the host gives
// no temporary file, the runs stay in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace listomat {

// One name listed in one area: an 8.3 name fits in 12 bytes.
struct ListedName {
  char name[12];
  std::uint32_t area;
  std::uint64_t size;  // of its file in the area's directory, or kNoFile
  static constexpr std::uint64_t kNoFile = UINT64_MAX;
  std::string_view text() const;
};

class ListedNames {
 public:
  explicit ListedNames(std::size_t run_length = 1 << 16);
  ~ListedNames();
  ListedNames(const ListedNames&) = delete;
  ListedNames& operator=(const ListedNames&) = delete;

  void add(const ListedName& key);
  // Each name with its keys, the names in byte order, a name's keys in the
  // order of their areas; then nothing is kept.
  void for_each_name(const std::function<void(const std::vector<ListedName>&)>& each);

 private:
  struct Run;
  void spill();

  const std::size_t run_length_;
  std::vector<ListedName> keys_;  // the run being filled
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::vector<Run> runs_;
};

}  // namespace listomat

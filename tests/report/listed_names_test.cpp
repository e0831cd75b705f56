/*
 * Feeds ListedNames keys in falling area order with the names mixed, keeps a map of what should
 * come out, and compares it with the groups for_each_name hands on. The run length may change how
 * the keys are held, but not the result.
 */
#include "report/listed_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace listomat {
namespace {

// The name's bytes are copied without a terminator, so the name has to fit the field, and what
// follows it is what k{} left there.
ListedName key(const std::string& name, std::uint32_t area, std::uint64_t size = 0) {
  ListedName k{};
  std::memcpy(k.name, name.data(), name.size());
  k.area = area;
  k.size = size;
  return k;
}

// Runs of three keys, most of them in the temporary file: each name comes
// once, with its keys in area order, the names in byte order.
TEST(ListedNames, RunsMergedGiveEachNameWithItsAreasInOrder) {
  // The 108 keys of a round fill many runs of 3 but not one of 1000.
  for (const std::size_t run : {std::size_t{3}, std::size_t{1000}}) {
    ListedNames names(run);
    std::map<std::string, std::map<std::uint32_t, std::uint64_t>> expected;
    for (std::uint32_t area = 40; area >= 1; --area) {
      for (const char* name : {"B.ZIP", "A.ZIP", "LONGNAME.ZIP", "\x82.TXT"}) {
        // Leaves gaps in a name's areas: 'B' is 66, so B.ZIP lacks those divisible by 3.
        if ((area + name[0]) % 3 == 0) continue;
        names.add(key(name, area, area * 10));
        expected[name][area] = area * 10;
      }
    }
    names.add(key("ONCE.ZIP", 7, ListedName::kNoFile));
    expected["ONCE.ZIP"][7] = ListedName::kNoFile;
    std::map<std::string, std::map<std::uint32_t, std::uint64_t>> got;
    std::string previous;
    names.for_each_name([&](const std::vector<ListedName>& group) {
      const std::string name(group.front().text());
      EXPECT_LT(previous, name) << "run " << run << ": names out of order or twice";
      previous = name;
      for (std::size_t i = 0; i < group.size(); ++i) {
        EXPECT_EQ(group[i].text(), name);
        if (i > 0) {
          EXPECT_LT(group[i - 1].area, group[i].area) << name;
        }
        // The map would hide a repeated area or a wrong order, hence the strict comparisons above.
        got[name][group[i].area] = group[i].size;
      }
    });
    EXPECT_EQ(got, expected) << "run " << run;
    bool called = false;
    names.for_each_name([&](const std::vector<ListedName>&) { called = true; });
    EXPECT_FALSE(called) << "nothing is kept once the names are handed on";
  }
}

}  // namespace
}  // namespace listomat

/*
 * Pins down the byte accounting that decides when a listing spills. text_cost prices one text by
 * its length; an EntryStore starts with its fixed overhead and named texts deducted, then add and
 * remove move free_space by that price. Lengths alone are passed, so no entry text is needed here.
 */
#include "resort/entry_store.h"

#include <gtest/gtest.h>

namespace listomat {
namespace {

TEST(EntryStore, TextCostRoundsUpToEvenPlusFour) {
  const struct {
    const char* name;
    std::size_t length;
    long cost;
  } cases[] = {
      {"empty text takes nothing", 0, 0},
      {"one character", 1, 6},
      {"two characters", 2, 6},
      {"three characters", 3, 8},
      {"one hundred characters", 100, 104},
      {"longest text", 32767, 32772},
  };
  for (const auto& c : cases) EXPECT_EQ(text_cost(c.length), c.cost) << c.name;
}

TEST(EntryStore, FreeSpaceTakesHeaderHandlesAndNamedTexts) {
  const struct {
    const char* name;
    long named_texts;
    long named_bytes;
    long free;
  } cases[] = {
      {"table alone", 0, 0, 65520 - 44 - 2 * 701},
      {"twelve named texts", 12, 200, 65520 - 44 - 2 * 713 - 200},
      {"named texts without contents still own handles", 5, 0, 65520 - 44 - 2 * 706},
  };
  for (const auto& c : cases) {
    // Each named text adds one 2-byte handle to the table's 701, so twelve make 713; named_bytes
    // is deducted as given, without rounding.
    EXPECT_EQ(EntryStore(c.named_texts, c.named_bytes).free_space(), c.free) << c.name;
  }
}

TEST(EntryStore, LoadedEntriesTakeTheirCostAndSpillAt1000) {
  // 64074 bytes free with no named texts; 63068 named bytes leave 1006.
  EntryStore store(0, 63068);
  EXPECT_EQ(store.free_space(), 1006);
  EXPECT_FALSE(store.low());
  store.add(0);
  EXPECT_EQ(store.free_space(), 1006) << "an empty slot costs nothing beyond its handle";
  store.add(1);
  EXPECT_EQ(store.free_space(), 1000);
  EXPECT_TRUE(store.low()) << "1000 bytes free is low";
  // Removal takes the same length as the add it undoes: 3 characters cost 8, leaving 998, and
  // removing 3 restores 1006.
  store.remove(1);
  store.add(3);
  store.remove(3);
  store.add(2);
  store.remove(2);
  EXPECT_EQ(store.free_space(), 1006);
  EXPECT_FALSE(EntryStore(0, 63073).low()) << "1001 bytes free is not low";
  store.add(100);
  store.add(7);
  EXPECT_EQ(store.free_space(), 1006 - 104 - 12);
  // Clearing gives back the 116 bytes of both entries, while the 63068 named bytes stay charged.
  store.clear_slots();
  EXPECT_EQ(store.free_space(), 1006);
}

}  // namespace
}  // namespace listomat

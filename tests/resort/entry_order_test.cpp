/*
 * Checks the order of listing entries at three levels: the comparison of two entries, the sort of
 * a run of slots, and the slot table that holds the texts. The table tests load texts into an
 * EntrySlots, work on it and read every slot back, so a slot that should not have moved is checked
 * as well. Runs are given by their first and last slot, both included. The comparison is also the
 * yardstick for the sort: the stability test uses it to judge the computed order, then expects
 * sort_entries to arrange the table in that very order.
 */
#include "resort/entry_order.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace listomat {
namespace {

// Only the sign of a comparison counts, not its size: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

EntrySlots slots_of(const std::vector<std::string>& texts) {
  EntrySlots slots(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) slots.set(k, texts[k]);
  return slots;
}

// Copies each text into a string of its own, so the result no longer depends on the table.
std::vector<std::string> texts_of(const EntrySlots& slots) {
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < slots.size(); ++k) texts.emplace_back(slots[k]);
  return texts;
}

struct OrderCase {
  const char* name;
  std::string a;
  std::string b;
  int expected;  // -1: a before b, 0: equal, 1: a after b
};

// The first differing byte decides, and length counts only when one entry is a prefix of the
// other. "A.ZIP  10" goes before "A.ZIP 100" because at index 6 a space (32) meets '1' (49). Byte
// 128 must rank above 'z' (122), which a comparison of signed chars would turn round. The case
// with a zero byte gives its length explicitly, as the literal would otherwise end at that byte.
TEST(EntryOrder, ComparesBytesAsUnsignedCodesWithPrefixFirst) {
  const OrderCase cases[] = {
      {"upper case before lower case", "ZIP.ZIP", "arc.arc", -1},
      {"digits before letters", "1.ZIP", "A.ZIP", -1},
      {"no case folding", "a.zip", "A.ZIP", 1},
      {"prefix before the longer entry", "A.ZIP", "A.ZIP 100", -1},
      {"two spaces before a digit", "A.ZIP  10", "A.ZIP 100", -1},
      {"byte 128 above every ASCII byte", "\x80.ZIP", "z.ZIP", 1},
      {"byte 255 above byte 127", "A\xFF", "A\x7F", 1},
      {"high bytes in code order", "\xE1", "\x99", 1},
      {"marker below space", "A.ZIP\x02more", "A.ZIP more", -1},
      {"entry before the same entry with a continuation", "A.ZIP", "A.ZIP\x02more", -1},
      {"empty before a control byte", "", std::string(1, '\x01'), -1},
      {"empty before the marker", "", "\x02", -1},
      {"empty equals empty", "", "", 0},
      {"equal entries", "A.ZIP 10 desc\x02more", "A.ZIP 10 desc\x02more", 0},
      {"a zero byte still counts", std::string("A\0", 2), "A", 1},
      {"first difference decides over length", "B", "AZZZZZ", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compare_entries(c.a, c.b)), c.expected) << c.name;
    // Swapping the two entries has to give the opposite sign. A sort relies on this, and a
    // comparison that looks right one way round could still break it.
    EXPECT_EQ(sign(compare_entries(c.b, c.a)), -c.expected) << c.name << " (reversed)";
  }
}

struct SortCase {
  const char* name;
  std::vector<std::string> slots;
  long first;
  long last;
  // The whole table, including the slots outside the run, which must keep their texts.
  std::vector<std::string> expected;
};

TEST(EntrySort, SortsTheRunAndLeavesOtherSlots) {
  const SortCase cases[] = {
      {"whole run",
       {"b.zip", "A.ZIP 100", "A.ZIP", "1.ZIP", "A.ZIP  10"},
       0, 4,
       {"1.ZIP", "A.ZIP", "A.ZIP  10", "A.ZIP 100", "b.zip"}},
      {"only first..last move",
       {"z0", "d", "c", "b", "a", "z1"},
       1, 4,
       {"z0", "a", "b", "c", "d", "z1"}},
      {"run of one slot unchanged", {"c", "b", "a"}, 1, 1, {"c", "b", "a"}},
      {"last below first unchanged", {"c", "b", "a"}, 2, 0, {"c", "b", "a"}},
      {"empty slots gather at the start of the run",
       {"x", "B", "", "A", "", "C", ""},
       1, 6,
       {"x", "", "", "", "A", "B", "C"}},
      {"high bytes after ASCII", {"\xE1.ZIP", "~.ZIP", "\x80.ZIP"}, 0, 2,
       {"~.ZIP", "\x80.ZIP", "\xE1.ZIP"}},
  };
  for (const auto& c : cases) {
    EntrySlots slots = slots_of(c.slots);
    // A run whose last slot lies below its first, such as 2 to 0, is empty and changes nothing; it
    // is not an error.
    sort_entries(slots, c.first, c.last);
    EXPECT_EQ(texts_of(slots), c.expected) << c.name;
  }
}

TEST(EntrySort, EqualEntriesKeepTheirSlotOrder) {
  // Enough slots, with few distinct entries, that an unstable method would
  // reorder equal ones; slot numbers tell which entry ended where. Some share
  // their first eight bytes and differ after them, or are a prefix.
  const std::string kinds[] = {"",          "B",          "C",           "ABCDEFGH",
                               "ABCDEFGHI", "ABCDEFGH\x80", "ABCDEFGHA", "ABCDEFGZ"};
  // Slot 0 stays empty and outside the run 1 to 700. An empty text sorts first, so taking it into
  // the run by mistake would show in the length of the order.
  std::vector<std::string> texts(701);
  // A fixed start gives the same texts on every run, so a failure can be repeated.
  unsigned seed = 12345;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // Takes the kind from the higher bits: the lowest three bits of this generator repeat every
    // eight steps and would give a regular pattern.
    texts[i] = kinds[(seed >> 16) % 8];
  }
  EntrySlots slots = slots_of(texts);
  // Element k is the slot whose entry belongs in place k of the run, counted from the start of the
  // table and not of the run. For the slots x, B, A and the run 1 to 2 it would be 2, 1.
  const std::vector<long> order = sorted_slot_order(slots, 1, 700);
  ASSERT_EQ(order.size(), 700u);
  for (std::size_t k = 1; k < order.size(); ++k) {
    const auto& before = slots[static_cast<std::size_t>(order[k - 1])];
    const auto& after = slots[static_cast<std::size_t>(order[k])];
    const int cmp = compare_entries(before, after);
    ASSERT_LE(cmp, 0) << "out of order at " << k;
    if (cmp == 0) {
      // Among equal entries the slot numbers must rise. Checking neighbours is enough, since equal
      // entries stand together once the order is right.
      ASSERT_LT(order[k - 1], order[k]) << "equal entries swapped at " << k;
    }
  }
  // The sort applies that same order to the table.
  std::vector<std::string> expected(texts.begin(), texts.begin() + 1);
  // Built from the original texts, because the sort below rearranges the table itself.
  for (long slot : order) expected.push_back(texts[static_cast<std::size_t>(slot)]);
  sort_entries(slots, 1, 700);
  EXPECT_EQ(texts_of(slots), expected);
}

TEST(EntrySort, RunOutsideTheTableIsRefused) {
  EntrySlots slots = slots_of({"b", "a"});
  // Two slots are numbered 0 and 1, so a last slot of 2 is already one too far.
  EXPECT_THROW(sort_entries(slots, 0, 2), std::out_of_range);
  EXPECT_THROW(sort_entries(slots, -1, 1), std::out_of_range);
  EXPECT_TRUE(sorted_slot_order(slots, 1, 0).empty());
}

// The slots' texts share one room: whatever order texts are set, joined and
// arranged in, each slot reads back as the text it was given.
TEST(EntrySlots, EachSlotKeepsItsOwnText) {
  // Each case starts from a fresh table of four slots, and those never set must read back empty.
  // Where a slot is joined with another's text, the source lies in the same room that may have to
  // grow: "A" and "B" give "AB", then "B" and "AB" give "BAB". The arranged case takes its list as
  // source slots: 3, 1, 2 from slot 1 on puts C, A, B there, the same form that sorted_slot_order
  // returns.
  const struct {
    const char* name;
    void (*steps)(EntrySlots&);
    std::vector<std::string> expected;
  } cases[] = {
      {"set in turn", [](EntrySlots& s) { s.set(1, "A.ZIP"); s.set(2, "B.ZIP"); },
       {"", "A.ZIP", "B.ZIP", ""}},
      {"the last text joined in place",
       [](EntrySlots& s) { s.set(1, "A.ZIP"); s.set(2, "B.ZIP"); s.append(2, "\x02more"); },
       {"", "A.ZIP", "B.ZIP\x02more", ""}},
      {"an earlier text joined",
       [](EntrySlots& s) { s.set(1, "A.ZIP"); s.set(2, "B.ZIP"); s.append(1, "\x02more"); },
       {"", "A.ZIP\x02more", "B.ZIP", ""}},
      {"a text joined with another slot's text",
       [](EntrySlots& s) { s.set(1, "A"); s.set(2, "B"); s.append(1, s[2]); s.append(2, s[1]); },
       {"", "AB", "BAB", ""}},
      {"set again", [](EntrySlots& s) { s.set(1, "OLD"); s.set(1, "NEW"); s.set(3, "C"); },
       {"", "NEW", "", "C"}},
      {"emptied, then set", [](EntrySlots& s) { s.set(1, "A"); s.clear(); s.set(2, "B"); },
       {"", "", "B", ""}},
      {"arranged",
       [](EntrySlots& s) { s.set(1, "A"); s.set(2, "B"); s.set(3, "C"); s.arrange(1, {3, 1, 2}); },
       {"", "C", "A", "B"}},
  };
  for (const auto& c : cases) {
    EntrySlots slots(4, 2);  // little room: it must grow
    c.steps(slots);
    EXPECT_EQ(texts_of(slots), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace listomat

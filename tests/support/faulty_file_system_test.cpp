/*
 * Drives the fault layer over an in-memory file system with one fixed script of twenty operations.
 * An operation's place in the script is its number, so the tests can plan a failure by number,
 * then compare the hook texts with kScript and look at the wrapped file system directly to see
 * what took effect. A last test plans two failures in a row without the script.
 */
#include "support/faulty_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/memory_file_system.h"

namespace listomat {
namespace {

// A run over every kind of operation, in a fixed order; `what` of each, as the
// hook sees it, is listed in kScript.
void run_script(FileSystem& fs) {
  // Adding, dropping or moving a call here shifts the later numbers, so kScript and the numbers in
  // the cases table must change with it.
  char buf[4];
  auto a = fs.open("C:\\A.TXT", OpenMode::Append);
  a->write("xy", 2);
  (void)a->size();
  // The write left the position at 2, the end of the file; without going back the read would get
  // nothing.
  a->seek(0);
  (void)a->read(buf, 1);
  (void)a->read_at(1, buf, 1);
  // Cuts "xy" to "x", the content the tests look for afterwards.
  a->truncate(1);
  a->sync();
  a->close();
  auto b = fs.open("C:\\B.TXT", OpenMode::Create);
  b->write("new", 3);
  b->sync_data();
  (void)b->id();
  b->take_attributes(FileInfo{});
  b->close();
  fs.rename("C:\\B.TXT", "C:\\C.TXT", Replace::No);
  fs.link("C:\\C.TXT", "C:\\D.TXT");
  fs.sync_directory("C:\\");
  (void)fs.stat("C:\\D.TXT");
  // The bytes written to B.TXT stay reachable through D.TXT, the link made above, so A.TXT and
  // D.TXT are left at the end.
  fs.remove("C:\\C.TXT");
}

// Entry i belongs to operation i + 1: "truncate" is entry 6 and operation 7.
const std::vector<std::string> kScript = {
    "open C:\\A.TXT append", "write C:\\A.TXT",   "size C:\\A.TXT",
    "seek C:\\A.TXT",        "read C:\\A.TXT",    "read_at C:\\A.TXT",
    "truncate C:\\A.TXT",    "sync C:\\A.TXT",    "close C:\\A.TXT",
    "open C:\\B.TXT create", "write C:\\B.TXT",   "sync_data C:\\B.TXT",
    "id C:\\B.TXT",          "attributes C:\\B.TXT", "close C:\\B.TXT",
    "rename C:\\B.TXT C:\\C.TXT", "link C:\\C.TXT C:\\D.TXT", "sync_dir C:\\",
    "stat C:\\D.TXT",        "remove C:\\C.TXT",
};

TEST(FaultyFileSystem, HookSeesEveryOperationInOrder) {
  MemoryFileSystem inner;
  FaultyFileSystem fs(inner);
  std::vector<std::string> seen, after;
  // Comparing n with the texts gathered so far proves that numbering starts at 1 and has no gaps.
  fs.set_hook([&](long n, const std::string& what) {
    EXPECT_EQ(n, static_cast<long>(seen.size()) + 1) << what;
    seen.push_back(what);
  });
  fs.set_after_hook([&](long, const std::string& what) { after.push_back(what); });
  run_script(fs);
  EXPECT_EQ(seen, kScript);
  EXPECT_EQ(after, kScript);
  EXPECT_EQ(fs.operations(), static_cast<long>(kScript.size()));
  // The operations went through to the wrapped file system.
  EXPECT_EQ(inner.get("C:\\A.TXT"), "x");
  EXPECT_EQ(inner.get("C:\\D.TXT"), "new");
  EXPECT_EQ(inner.files(), (std::set<std::string>{"C:\\A.TXT", "C:\\D.TXT"}));
}

TEST(FaultyFileSystem, FailAtNFailsExactlyTheNthOperationBeforeOrAfterItsEffect) {
  for (FaultTiming timing : {FaultTiming::Before, FaultTiming::After}) {
    for (long n = 1; n <= static_cast<long>(kScript.size()); ++n) {
      // Each of the forty runs, twenty numbers with two timings, starts on an empty file system,
      // so no run sees another's files.
      MemoryFileSystem inner;
      FaultyFileSystem fs(inner);
      fs.fail_at(n, DosFailure::DiskFull, timing);
      std::string last;
      // The hook is called before the failure is thrown, so this ends up as the text of the
      // failing operation.
      fs.set_hook([&](long, const std::string& what) { last = what; });
      try {
        run_script(fs);
        ADD_FAILURE() << "operation " << n << " did not fail";
      } catch (const DosError& e) {
        EXPECT_EQ(e.failure(), DosFailure::DiskFull) << n;
        EXPECT_EQ(e.effect_may_have_happened(), timing == FaultTiming::After) << n;
      }
      // The script stops at the throw, and destroying the files still open adds no operation, so
      // the count stays at n.
      EXPECT_EQ(fs.operations(), n);
      EXPECT_EQ(last, kScript[static_cast<std::size_t>(n) - 1]) << n;
    }
  }
}

// Each case names an operation of the script by its number and gives the state expected in the
// wrapped file system when it fails before or after its effect. For the write at 2, the open at 1
// has already made A.TXT, so "before" means an empty file, not a missing one.
TEST(FaultyFileSystem, AFailureBeforeTheEffectChangesNothingOneAfterItKeepsIt) {
  struct {
    const char* name;
    long n;
    std::function<void(const MemoryFileSystem&)> before, after;
  } cases[] = {
      {"open", 1, [](const MemoryFileSystem& m) { EXPECT_FALSE(m.has("C:\\A.TXT")); },
       [](const MemoryFileSystem& m) { EXPECT_TRUE(m.has("C:\\A.TXT")); }},
      {"write", 2, [](const MemoryFileSystem& m) { EXPECT_EQ(m.get("C:\\A.TXT"), ""); },
       [](const MemoryFileSystem& m) { EXPECT_EQ(m.get("C:\\A.TXT"), "xy"); }},
      {"truncate", 7, [](const MemoryFileSystem& m) { EXPECT_EQ(m.get("C:\\A.TXT"), "xy"); },
       [](const MemoryFileSystem& m) { EXPECT_EQ(m.get("C:\\A.TXT"), "x"); }},
      {"rename", 16,
       [](const MemoryFileSystem& m) {
         EXPECT_TRUE(m.has("C:\\B.TXT"));
         EXPECT_FALSE(m.has("C:\\C.TXT"));
       },
       [](const MemoryFileSystem& m) {
         EXPECT_FALSE(m.has("C:\\B.TXT"));
         EXPECT_TRUE(m.has("C:\\C.TXT"));
       }},
      {"link", 17, [](const MemoryFileSystem& m) { EXPECT_FALSE(m.has("C:\\D.TXT")); },
       [](const MemoryFileSystem& m) { EXPECT_TRUE(m.has("C:\\D.TXT")); }},
      {"remove", 20, [](const MemoryFileSystem& m) { EXPECT_TRUE(m.has("C:\\C.TXT")); },
       [](const MemoryFileSystem& m) { EXPECT_FALSE(m.has("C:\\C.TXT")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (FaultTiming timing : {FaultTiming::Before, FaultTiming::After}) {
      MemoryFileSystem inner;
      FaultyFileSystem fs(inner);
      fs.fail_at(c.n, DosFailure::AccessError, timing);
      // Nothing after the failing operation runs, so the checks below see the state exactly at
      // that point.
      EXPECT_THROW(run_script(fs), DosError);
      (timing == FaultTiming::Before ? c.before : c.after)(inner);
    }
  }
}

TEST(FaultyFileSystem, SeveralPlannedFailures) {
  MemoryFileSystem inner;
  FaultyFileSystem fs(inner);
  fs.fail_at(2, DosFailure::DiskNotReady);
  fs.fail_at(3, DosFailure::PermissionDenied);
  // Takes number 1, which leaves 2 and 3, the planned failures, to the first two removes.
  EXPECT_FALSE(fs.exists("C:\\X"));
  for (DosFailure expected : {DosFailure::DiskNotReady, DosFailure::PermissionDenied}) {
    try {
      fs.remove("C:\\X");
      ADD_FAILURE() << "no failure";
    } catch (const DosError& e) {
      // The file does not exist, yet the planned failure comes out: step throws before the wrapped
      // file system can answer.
      EXPECT_EQ(e.failure(), expected);
    }
  }
  // Past the planned ones, the wrapped file system answers again.
  try {
    fs.remove("C:\\X");
    ADD_FAILURE() << "no failure";
  } catch (const DosError& e) {
    EXPECT_EQ(e.failure(), DosFailure::FileNotFound);
  }
  // One exists, two removes failed by plan and one remove that the wrapped file system refused.
  EXPECT_EQ(fs.operations(), 4);
}

}  // namespace
}  // namespace listomat

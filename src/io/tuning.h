// The optimisations a run may be asked to go without, one by one, so the
// benchmark can measure what each gives against the same run with it:
// LISTOMAT_WITHOUT=ahead,spellings,... in the environment (see
// doc/benchmarks.md). Set once at start-up, before any thread, and only read
// after; an operator never needs it. Each has its figure in
// doc/benchmarks.md and its name in tests/run/without_each_optimisation.sh,
// which checks that a run without it leaves the same files and log.
#pragma once

#include <string>
#include <string_view>

namespace listomat {

struct Tuning {
  bool ahead = true;           // areas prepared ahead of their turn on threads
  bool write_ahead = true;     // their master-list texts written at their places ahead
  bool spellings = true;       // a remembered host spelling answers a lookup
  bool directories = true;     // a directory found once is not looked up again
  bool chunk_copies = true;    // the merge reads the chunks from memory
  bool prefix_compare = true;  // the sort compares eight bytes at a time first
  bool heap_kept = true;       // freed buffers stay in the heap for the next area
  bool backup_kept = true;     // last night's backup let go on a preparing thread
  bool landing = true;         // areas named wait for their flushes while later turns go on
  bool group_flush = true;     // the record's slots written together share a flush
  bool texts_let_go = true;    // a master-list text written ahead keeps only its length
};

// The run's tuning: everything on unless switched off.
const Tuning& tuning();
// Switches off the optimisations named in `without` (comma-separated); an
// unknown name is an error, so a benchmark never measures a typo.
void switch_off(std::string_view without);

}  // namespace listomat

#include "resort/naming.h"

#include <algorithm>
#include <utility>

#include "board/channel_numbers.h"
#include "io/number_text.h"
#include "resort/entry_diff.h"

namespace listomat {

namespace {

// A board that writes to the listing in every round would keep the area from
// ever finishing: after this many namings what came last is added unsorted.
constexpr int kMostRounds = 8;

class Rounds {
 public:
  explicit Rounds(NamingJob& job) : job_(job), ch_(job.channels) {}

  // The listing to name, under its hidden name and flushed (its bytes, but
  // where they were let go once its master-list text was made), and what the
  // name should hold until it takes it (its bytes, when the run knows them).
  std::string hidden;
  std::optional<std::string> bytes;
  Content content;
  Content expected;
  std::optional<std::string> expected_bytes;
  // The hidden file to become FILE_LST.OLD; in the turn, the first that
  // comes back.
  std::string old;
  bool first_back_is_old = false;

  Named run();
  // Writes `next` under a new hidden name and makes it the listing to name
  // in place of `bytes`, which the name holds; the slot knows each file
  // before the step that needs it.
  void stage(std::string next);

 private:
  std::string take_name();
  Content came_back(const std::string& back);
  std::string read_back(const std::string& back);
  void add_unsorted(std::string came);
  void make_backup();
  void forget(const std::string& path);
  void warn(const std::string& what) const {
    job_.console.warn("File Area:" + number_text(static_cast<double>(job_.area)) + " " + what);
  }

  NamingJob& job_;
  Channels& ch_;
  Named named_;
};

Named Rounds::run() {
  for (int round = 1;; ++round) {
    const std::string back = take_name();
    ++named_.rounds;
    if (first_back_is_old && round == 1) old = back;
    // As a rule it holds what was sorted: its bytes are only hashed then.
    if (came_back(back) == expected) {
      if (back != old) forget(back);
      break;
    }
    std::string came = read_back(back);
    const auto grown = grown_from(came, expected);
    // What the name held, where the run no longer has its bytes: the file
    // that came back begins with them.
    if (grown && !expected_bytes) {
      expected_bytes = came.substr(0, static_cast<std::size_t>(expected.size));
    }
    if (grown) named_.lines_taken_in += lines_in(ch_, job_.names.listing, *grown);
    if (round == kMostRounds) {
      add_unsorted(std::move(came));
      if (back != old) forget(back);
      break;
    }
    warn(grown ? "new lines arrived; sorting again."
               : "listing changed during the run; sorting again.");
    // What the run took in before is kept, whatever the board did to the
    // listing it named.
    const std::string added =
        expected_bytes && bytes
            ? entries_beyond(ch_, job_.names.listing, *bytes, *expected_bytes, job_.header_lines)
            : std::string();
    std::string next = job_.make(joined(std::move(came), added));
    stage(std::move(next));
    // Its lines are in the listing on disk under its hidden name now.
    if (back != old) forget(back);
  }
  make_backup();
  if (job_.flush_later) {
    named_.flush = ch_.directory_flush_of(job_.names.listing);
  } else {
    ch_.sync_directory_of(job_.names.listing);
  }
  named_.listing = bytes.value_or(std::string());
  return std::move(named_);
}

void Rounds::stage(std::string next) {
  const std::string next_hidden = ch_.free_hidden_name(job_.names.listing, "lmtmp");
  job_.slot.writing.push_back(last_component(next_hidden));
  job_.record.write(job_.slot_index, job_.slot);
  write_hidden(ch_, job_.names, next_hidden, next, job_.like);
  // From here a put-back finishes this naming rather than dropping it: the
  // new listing holds lines the name does not.
  job_.slot.listing = content;
  job_.slot.sorted = content_of(next);
  job_.slot.taking_in = true;
  job_.slot.old = old.empty() ? std::string() : last_component(old);
  job_.record.write(job_.slot_index, job_.slot);
  expected = content;
  expected_bytes = std::move(bytes);
  content = *job_.slot.sorted;
  bytes = std::move(next);
  hidden = next_hidden;
}

// The new listing takes the name; returns the hidden name the file that
// held it now has.
std::string Rounds::take_name() {
  const AreaNames& names = job_.names;
  FileSystem::RenameVet look = std::exchange(job_.first_look, {});
  if (ch_.exchange(hidden, names.listing, Channels::Flush::Later, look)) return hidden;
  // A file system that cannot swap names: the listing keeps a further name
  // first, a hard link, else a copy of its bytes.
  const std::string kept = ch_.free_hidden_name(names.listing, "lmold");
  job_.slot.writing.push_back(last_component(kept));
  job_.record.write(job_.slot_index, job_.slot);
  try {
    ch_.link(names.listing, kept);
  } catch (const DosError& e) {
    if (e.failure() == DosFailure::FileAlreadyExists || e.failure() == DosFailure::Interrupted ||
        e.effect_may_have_happened()) {
      throw;
    }
    write_hidden(ch_, names, kept, bytes_of(ch_, names.listing), job_.like);
  }
  ch_.rename(hidden, names.listing, Replace::Yes, Channels::Flush::Later);
  return kept;
}

// What came back, by what it holds, and read whole: a failure names the
// listing it was.
Content Rounds::came_back(const std::string& back) {
  try {
    return ch_.content_of_file(back);
  } catch (const DosError& e) {
    throw DosError(e.failure(), "read " + ch_.normalise(job_.names.listing) +
                                    " as it came back under " + last_component(back));
  }
}

std::string Rounds::read_back(const std::string& back) {
  try {
    return bytes_of(ch_, back);
  } catch (const DosError& e) {
    throw e.relocated("read " + ch_.normalise(job_.names.listing) + " as it came back under " +
                      last_component(back));
  }
}

// A board that kept writing: what it wrote last goes at the listing's end,
// entry by entry as it adds its uploads, for the next night to sort.
void Rounds::add_unsorted(std::string came) {
  const std::string& listing = job_.names.listing;
  const std::string lines = entries_beyond(ch_, listing, std::move(came),
                                           expected_bytes.value_or(std::string()),
                                           job_.header_lines);
  if (!lines.empty()) {
    ch_.append_to(listing, lines);
    if (bytes) bytes = joined(std::move(*bytes), lines);
  }
  warn("listing kept changing during the run: " + std::to_string(lines_in(ch_, listing, lines)) +
       " lines are added at its end, unsorted.");
}

void Rounds::make_backup() {
  if (!old.empty()) listomat::make_backup(ch_, job_.console, job_.names, old, job_.keep_old_backups);
}

// A hidden file whose lines the listing holds now goes for good, and the
// slot names it no more.
void Rounds::forget(const std::string& path) {
  ch_.remove(path);
  ch_.sync_directory_of(path);
  std::vector<std::string>& writing = job_.slot.writing;
  writing.erase(std::remove(writing.begin(), writing.end(), last_component(path)), writing.end());
}

}  // namespace

Named name_new_listing(NamingJob& job, const std::string& hidden,
                       std::optional<std::string> bytes, const Content& expected) {
  Rounds rounds(job);
  rounds.hidden = hidden;
  rounds.bytes = std::move(bytes);
  rounds.content = *job.slot.sorted;
  rounds.expected = expected;
  rounds.first_back_is_old = true;
  return rounds.run();
}

Named name_in_place_of(NamingJob& job, std::string under, std::string next,
                       const std::string& old) {
  Rounds rounds(job);
  rounds.content = content_of(under);
  rounds.bytes = std::move(under);
  rounds.old = old;
  rounds.stage(std::move(next));
  return rounds.run();
}

void make_backup(Channels& ch, Console& console, const AreaNames& names, const std::string& old,
                 bool keep_old) {
  try {
    // A backup that is one file with it already (a hard link): the rename
    // would change nothing, so the one name goes. The rename's own look
    // tells.
    bool one_file = false;
    const auto vet = [&](const FileInfo& from, const FileInfo& to) {
      if (to.exists && same_file(from, to)) {
        one_file = true;
        throw DosError(DosFailure::FileAlreadyExists);
      }
    };
    try {
      ch.rename(old, names.backup, keep_old ? Replace::No : Replace::Yes, Channels::Flush::Later,
                vet);
    } catch (const DosError& e) {
      if (one_file) {
        ch.remove(old);
        return;
      }
      if (!keep_old || e.failure() != DosFailure::FileAlreadyExists ||
          e.effect_may_have_happened()) {
        throw;
      }
      const std::string aside = ch.free_hidden_name(names.backup, "kept", 1);
      ch.rename(old, aside, Replace::No, Channels::Flush::Later);
      console.warn(ch.normalise(names.backup) + " appeared during the run: the listing as it " +
                   "was is kept as " + aside + ".");
    }
  } catch (const DosError& e) {
    if (e.failure() == DosFailure::Interrupted) throw;
    // The step the board sees: the listing as it was becomes the backup.
    const std::string where =
        "rename " + ch.normalise(names.listing) + " to " + ch.normalise(names.backup);
    throw e.relocated(where);  // an effect that may have happened, as said
  }
}

std::string bytes_of(Channels& ch, const std::string& path) {
  ch.open(channel::kWhole, path, ChannelMode::Read);
  std::string bytes = ch.read_raw_all(channel::kWhole);
  ch.close(channel::kWhole);
  return bytes;
}

std::string staged_name(Channels& ch, const AreaNames& names) {
  return hidden_name(ch.normalise(names.listing), "lmnew");
}

void remove_unnamed_staged(Channels& ch, const AreaNames& names) {
  const std::string staged = staged_name(ch, names);
  try {
    if (ch.file_system().exists(staged)) ch.remove(staged);
  } catch (const DosError& e) {
    throw e.relocated("name a file beside " + ch.normalise(names.listing));
  }
}

void write_hidden(Channels& ch, const AreaNames& names, const std::string& hidden,
                  const std::string& bytes, const FileInfo& like) {
  ch.open_write(channel::kListing, names.listing, hidden);
  ch.write(channel::kListing, bytes);
  ch.keep_attributes_of(channel::kListing, like);
  ch.close_unnamed(channel::kListing);
}

std::optional<std::string> grown_from(const std::string& now, const Content& before) {
  if (now.size() < before.size) return std::nullopt;
  const auto size = static_cast<std::size_t>(before.size);
  if (!(content_of(std::string_view(now).substr(0, size)) == before)) return std::nullopt;
  return now.substr(size);
}

}  // namespace listomat

#include "report/listed_names.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <stdexcept>
#include <utility>

namespace listomat {

namespace {

bool before(const ListedName& a, const ListedName& b) {
  const int order = a.text().compare(b.text());
  return order != 0 ? order < 0 : a.area < b.area;
}

// The keys a run's reader takes at a time from the temporary file.
constexpr std::size_t kReadAhead = 512;

}  // namespace

std::string_view ListedName::text() const { return {name, strnlen(name, sizeof name)}; }

// A sorted run: in the temporary file from `offset` on, or in memory.
struct ListedNames::Run {
  long offset = 0;
  std::size_t length = 0;
  std::vector<ListedName> kept;  // where the host gave no file
  // While merged: what is read of it and not yet taken.
  std::vector<ListedName> buffer;
  std::size_t at = 0;
  std::size_t taken = 0;

  // The next key, read ahead from the file as needed; false at its end.
  bool next(std::FILE* file, ListedName& key) {
    if (!kept.empty() || length == 0) {
      if (taken >= kept.size()) return false;
      key = kept[taken++];
      return true;
    }
    if (at == buffer.size()) {
      if (taken == length) return false;
      buffer.resize(std::min(kReadAhead, length - taken));
      if (std::fseek(file, offset + static_cast<long>(taken * sizeof key), SEEK_SET) != 0 ||
          std::fread(buffer.data(), sizeof key, buffer.size(), file) != buffer.size()) {
        throw std::runtime_error("the report's temporary file of names could not be read back");
      }
      at = 0;
    }
    key = buffer[at++];
    ++taken;
    return true;
  }
};

ListedNames::ListedNames(std::size_t run_length)
    : run_length_(run_length), file_(nullptr, std::fclose) {
  keys_.reserve(run_length_);
}

ListedNames::~ListedNames() = default;

void ListedNames::add(const ListedName& key) {
  keys_.push_back(key);
  if (keys_.size() >= run_length_) spill();
}

void ListedNames::spill() {
  std::sort(keys_.begin(), keys_.end(), before);
  Run run;
  if (!file_) file_.reset(std::tmpfile());
  bool written = false;
  if (file_ && std::fseek(file_.get(), 0, SEEK_END) == 0) {
    run.offset = std::ftell(file_.get());
    written = run.offset >= 0 &&
              std::fwrite(keys_.data(), sizeof(ListedName), keys_.size(), file_.get()) ==
                  keys_.size() &&
              std::fflush(file_.get()) == 0;
  }
  if (written) {
    run.length = keys_.size();
    keys_.clear();
  } else {
    run.kept = std::move(keys_);  // the host gave no room: the run stays here
    keys_ = {};
    keys_.reserve(run_length_);
  }
  runs_.push_back(std::move(run));
}

void ListedNames::for_each_name(
    const std::function<void(const std::vector<ListedName>&)>& each) {
  if (!keys_.empty()) spill();
  // The runs merged: the least key of all at the top.
  using Head = std::pair<ListedName, std::size_t>;
  const auto later = [](const Head& a, const Head& b) { return before(b.first, a.first); };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    ListedName key;
    if (runs_[r].next(file_.get(), key)) heads.emplace(key, r);
  }
  std::vector<ListedName> group;
  while (!heads.empty()) {
    const auto [key, r] = heads.top();
    heads.pop();
    if (!group.empty() && group.front().text() != key.text()) {
      each(group);
      group.clear();
    }
    group.push_back(key);
    ListedName next;
    if (runs_[r].next(file_.get(), next)) heads.emplace(next, r);
  }
  if (!group.empty()) each(group);
  runs_.clear();
  file_.reset();
}

}  // namespace listomat

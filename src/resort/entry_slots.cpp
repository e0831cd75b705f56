#include "resort/entry_slots.h"

namespace listomat {

EntrySlots::EntrySlots(std::size_t count, std::size_t capacity) : places_(count) {
  texts_.reserve(capacity);
}

void EntrySlots::set(std::size_t k, std::string_view text) {
  // A text set again leaves its old bytes behind unused, until clear().
  places_[k] = {texts_.size(), text.size()};
  texts_.append(text);
}

void EntrySlots::append(std::size_t k, std::string_view more) {
  Place& place = places_[k];
  if (place.at + place.size == texts_.size()) {
    texts_.append(more);
    place.size += more.size();
    return;
  }
  // Not the last text: the joined text goes to the end of the buffer.
  std::string joined((*this)[k]);
  joined.append(more);
  set(k, joined);
}

void EntrySlots::clear() {
  texts_.clear();
  for (Place& place : places_) place = Place{};
}

void EntrySlots::arrange(std::size_t first, const std::vector<long>& order) {
  std::vector<Place> moved;
  moved.reserve(order.size());
  for (const long k : order) moved.push_back(places_[static_cast<std::size_t>(k)]);
  for (std::size_t i = 0; i < moved.size(); ++i) places_[first + i] = moved[i];
}

}  // namespace listomat

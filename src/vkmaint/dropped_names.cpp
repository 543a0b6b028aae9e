#include "vkmaint/dropped_names.hpp"

namespace vk::maint {

void dropped_names::add(std::string_view name) {
  ++dropped_;
  if (name.size() > longest_challenge_name) return;
  const folded_name folded(name);
  const auto words = std::span(folded.words).first(folded.words_used());
  names_.push_back({check_of(folded.hash(), name.size()), std::uint32_t(words_.size() + 1)});
  words_.insert(words_.end(), words.begin(), words.end());
}

void dropped_names::index() {
  std::size_t size = 64;
  while (size < names_.size() + names_.size() / 2) size *= 2;
  if (size > slots_.size()) {
    slots_.assign(size, slot{});
    indexed_ = 0;
  }
  for (; indexed_ < names_.size(); ++indexed_) {
    const slot name = names_[indexed_];
    const std::uint64_t* words = words_.data() + (name.where - 1);
    const std::size_t length = name.check & length_bits;
    // A name dropped twice is indexed once.
    std::size_t i = std::size_t(folded_name::hash(words, length)) & mask();
    for (; slots_[i].where != 0; i = (i + 1) & mask())
      if (slots_[i].check == name.check && same(slots_[i], words, length)) break;
    if (slots_[i].where == 0) slots_[i] = name;
  }
}

}  // namespace vk::maint

#include "config/WordSet.h"

#include <algorithm>
#include <ostream>

#include "common/Utf8.h"

namespace lumen {

WordSet::WordSet(std::initializer_list<WStringView> words) {
  for (WStringView word : words) insert(word);
  Sort();
}

WordSet::WordSet(const WordSet& other) {
  const WordSet& sorted = other.Sorted();
  chars_ = sorted.chars_;
  ends_ = sorted.ends_;
}

WordSet::WordSet(WordSet&& other) noexcept
    : chars_(std::move(other.chars_)),
      ends_(std::move(other.ends_)),
      sorted_(other.sorted_.load(std::memory_order_acquire)) {
  other.clear();
}

WordSet& WordSet::operator=(const WordSet& other) {
  if (this != &other) {
    const WordSet& sorted = other.Sorted();
    chars_ = sorted.chars_;
    ends_ = sorted.ends_;
    sorted_.store(true, std::memory_order_release);
  }
  return *this;
}

WordSet& WordSet::operator=(WordSet&& other) noexcept {
  if (this != &other) {
    chars_ = std::move(other.chars_);
    ends_ = std::move(other.ends_);
    sorted_.store(other.sorted_.load(std::memory_order_acquire), std::memory_order_release);
    other.clear();
  }
  return *this;
}

void WordSet::insert(WStringView word) {
  if (sorted_.load(std::memory_order_relaxed) && !ends_.empty()) {
    const int order = At(ends_.size() - 1).compare(word);
    if (order == 0) return;  // the last word again
    if (order > 0) sorted_.store(false, std::memory_order_relaxed);
  }
  chars_.insert(chars_.end(), word.begin(), word.end());
  ends_.push_back(chars_.size());
}

void WordSet::clear() {
  PageVector<WChar>().swap(chars_);
  PageVector<size_t>().swap(ends_);
  sorted_.store(true, std::memory_order_release);
}

WordSet::const_iterator WordSet::find(WStringView word) const {
  const const_iterator first = begin();
  const const_iterator last = end();
  const const_iterator at = std::lower_bound(first, last, word);
  return at != last && *at == word ? at : last;
}

const WordSet& WordSet::Sorted() const {
  if (!sorted_.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> lock(sorting_);
    // Only a set that is not const can be unsorted: constructors sort.
    if (!sorted_.load(std::memory_order_relaxed)) const_cast<WordSet*>(this)->Sort();
  }
  return *this;
}

// Orders the words by an array of their numbers, then copies them once in
// that order, each once, into arrays of exactly their size.
void WordSet::Sort() {
  if (sorted_.load(std::memory_order_relaxed)) return;
  PageVector<size_t> order(ends_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return At(a) < At(b); });
  order.erase(std::unique(order.begin(), order.end(),
                          [this](size_t a, size_t b) { return At(a) == At(b); }),
              order.end());
  size_t characters = 0;
  for (size_t i : order) characters += At(i).size();
  PageVector<WChar> chars;
  PageVector<size_t> ends;
  chars.reserve(characters);
  ends.reserve(order.size());
  for (size_t i : order) {
    const WStringView word = At(i);
    chars.insert(chars.end(), word.begin(), word.end());
    ends.push_back(chars.size());
  }
  PageVector<size_t>().swap(order);
  chars_.swap(chars);
  ends_.swap(ends);
  sorted_.store(true, std::memory_order_release);
}

bool operator==(const WordSet& a, const WordSet& b) {
  const WordSet& x = a.Sorted();
  const WordSet& y = b.Sorted();
  return x.ends_ == y.ends_ && x.chars_ == y.chars_;
}

void PrintTo(const WordSet& words, std::ostream* out) {
  *out << '{';
  const char* separator = "";
  for (WStringView word : words) {
    *out << separator << '"' << WideToUtf8(word) << '"';
    separator = ", ";
  }
  *out << '}';
}

}  // namespace lumen

// The words of one vocabulary: a set of wide strings, held compactly.
//
// All characters lie in one array, each word's end in another; a set of a
// million words is two blocks, not a million. Large blocks come from
// PageAllocator, so that a configuration freed after an engine is built
// gives its memory back to the system rather than leaving it resident in
// the heap under whatever the host allocates next.
//
// It reads as std::set<WString> does: words in ascending order of their
// code points, each once. Words are appended as they are inserted; a word
// that does not come after the last one marks the set unsorted, and the
// first read after that sorts it and drops repeats, once. That read may be
// on any thread: it is guarded, so a set that is no longer modified can be
// read on many threads at once, as every configuration is.
#ifndef LUMEN_CONFIG_WORD_SET_H_
#define LUMEN_CONFIG_WORD_SET_H_

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <mutex>

#include "common/PageAllocator.h"
#include "common/WideString.h"

namespace lumen {

class WordSet {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = WStringView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = WStringView;

    const_iterator() = default;
    WStringView operator*() const { return set_->At(i_); }
    WStringView operator[](difference_type n) const {
      return set_->At(i_ + static_cast<size_t>(n));
    }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return const_iterator(set_, i_++); }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return const_iterator(set_, i_--); }
    const_iterator& operator+=(difference_type n) { return i_ += static_cast<size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return i_ -= static_cast<size_t>(n), *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.i_ <=> b.i_;
    }

   private:
    friend class WordSet;
    const_iterator(const WordSet* set, size_t i) : set_(set), i_(i) {}
    const WordSet* set_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = WString;
  using size_type = size_t;

  WordSet() = default;
  WordSet(std::initializer_list<WStringView> words);
  template <typename It>
  WordSet(It first, It last) {
    for (; first != last; ++first) insert(WStringView(*first));
    Sort();
  }
  WordSet(const WordSet& other);
  WordSet(WordSet&& other) noexcept;
  WordSet& operator=(const WordSet& other);
  WordSet& operator=(WordSet&& other) noexcept;
  ~WordSet() = default;

  // Adds word; a word already held stays held once.
  void insert(WStringView word);
  void clear();

  size_t size() const { return Sorted().ends_.size(); }
  bool empty() const { return size() == 0; }
  bool contains(WStringView word) const { return find(word) != end(); }
  size_t count(WStringView word) const { return contains(word) ? 1 : 0; }
  const_iterator find(WStringView word) const;
  const_iterator begin() const { return const_iterator(&Sorted(), 0); }
  const_iterator end() const {
    const WordSet& sorted = Sorted();  // before its size is read
    return const_iterator(&sorted, sorted.ends_.size());
  }

  friend bool operator==(const WordSet& a, const WordSet& b);

 private:
  WStringView At(size_t i) const {
    const size_t from = i == 0 ? 0 : ends_[i - 1];
    return WStringView(chars_.data() + from, ends_[i] - from);
  }
  // This set, sorted and without repeats.
  const WordSet& Sorted() const;
  void Sort();

  PageVector<WChar> chars_;
  PageVector<size_t> ends_;
  // Whether the words are in ascending order, each once.
  mutable std::atomic<bool> sorted_{true};
  mutable std::mutex sorting_;
};

// For test failures: the words, as UTF-8.
void PrintTo(const WordSet& words, std::ostream* out);

}  // namespace lumen

#endif  // LUMEN_CONFIG_WORD_SET_H_

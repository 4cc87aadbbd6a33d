// An allocator for the large arrays an engine is built from and keeps:
// a block of at least kPageBlockBytes is mapped from the system on its own
// (mmap) and unmapped when it is freed; smaller blocks come from operator
// new.
//
// Why: the C library gives freed heap memory back to the system only from
// the top of its heap, so one live block above freed ones keeps all of them
// resident. A build that grows large temporaries on the heap and then keeps
// anything above them (its result, or the host's next allocation) leaves
// the temporaries' pages resident for the life of the process. A block
// mapped on its own goes back to the system the moment it is freed,
// whatever else the heap holds, and an array kept by the engine does not
// pin the heap below it. The cost: a system call per large block, and its
// size rounded up to whole pages.
//
// Under AddressSanitizer every block comes from operator new, so that the
// sanitizer still sees every access.
#ifndef LUMEN_COMMON_PAGE_ALLOCATOR_H_
#define LUMEN_COMMON_PAGE_ALLOCATOR_H_

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LUMEN_PAGE_ALLOCATOR_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMEN_PAGE_ALLOCATOR_ON_HEAP 1
#endif
#endif

namespace lumen {

// Blocks from this size on are mapped on their own.
inline constexpr size_t kPageBlockBytes = size_t{64} << 10;

template <typename T>
class PageAllocator {
 public:
  using value_type = T;

  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (!Mapped(bytes)) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (Mapped(bytes)) {
      munmap(p, bytes);
    } else {
      ::operator delete(p);
    }
  }

  friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }

 private:
  static bool Mapped(size_t bytes) {
#if defined(LUMEN_PAGE_ALLOCATOR_ON_HEAP)
    (void)bytes;
    return false;
#else
    return bytes >= kPageBlockBytes;
#endif
  }
};

// A vector whose large buffers are mapped on their own.
template <typename T>
using PageVector = std::vector<T, PageAllocator<T>>;

}  // namespace lumen

#endif  // LUMEN_COMMON_PAGE_ALLOCATOR_H_

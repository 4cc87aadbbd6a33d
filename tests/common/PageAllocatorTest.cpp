// PageAllocator: a large block is a mapping of its own, gone from the
// process once freed; a small one comes from the heap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "common/PageAllocator.h"

namespace lumen {
namespace {

// Whether some mapping of /proc/self/maps covers address.
bool Mapped(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    uintptr_t begin = 0;
    uintptr_t end = 0;
    char dash = 0;
    in >> std::hex >> begin >> dash >> end;
    if (begin <= a && a < end) return true;
  }
  return false;
}

TEST(PageAllocator, ALargeBlockIsItsOwnMappingUntilFreed) {
#if defined(LUMEN_PAGE_ALLOCATOR_ON_HEAP)
  GTEST_SKIP() << "under AddressSanitizer every block is on the heap";
#endif
  PageAllocator<uint32_t> allocator;
  const size_t n = kPageBlockBytes / sizeof(uint32_t) * 4;
  uint32_t* block = allocator.allocate(n);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), 0u);
  block[0] = 1;
  block[n - 1] = 2;
  EXPECT_TRUE(Mapped(block + n - 1));
  allocator.deallocate(block, n);
  EXPECT_FALSE(Mapped(block)) << "a freed large block stays mapped";

  // A vector grown past the size and fitted exactly frees every block it
  // outgrew.
  PageVector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(i);
  const uint32_t* grown = v.data();
  PageVector<uint32_t>(v.begin(), v.end()).swap(v);
  EXPECT_EQ(v.capacity(), v.size());
  EXPECT_FALSE(Mapped(grown));
  EXPECT_EQ(v[n - 1], n - 1);
}

TEST(PageAllocator, AnImpossibleSizeThrows) {
  PageAllocator<uint64_t> allocator;
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_array_new_length);
#if !defined(LUMEN_PAGE_ALLOCATOR_ON_HEAP)
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 16), std::bad_alloc);  // no such mapping
#endif
}

}  // namespace
}  // namespace lumen

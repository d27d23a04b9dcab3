// Kernel stand-in: VirtualAlloc regions, with and without large pages, and VirtualFree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"

namespace {

using namespace win;

// Allocates regions with VirtualAlloc, writes to both ends and releases them, then runs through
// requests that have to give null. Sizes are built from GetLargePageMinimum, so nothing here
// depends on one particular large page size.
constexpr DWORD kCommit = MEM_COMMIT | MEM_RESERVE;

TEST(VirtualMemory, LargePageRegionsAreAlignedZeroedWritableAndFreedOnce) {
  const SIZE_T large = GetLargePageMinimum();
  ASSERT_GT(large, 0u);
  // Clearing the lowest set bit leaves 0 only for a power of two, which is what a large page size
  // has to be.
  ASSERT_EQ(large & (large - 1), 0u);
  for (const SIZE_T size : {large, 3 * large}) {
    auto* p = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, kCommit | MEM_LARGE_PAGES, PAGE_READWRITE));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % large, 0u);
    // Both ends belong to the region: the trimmed mapping kept exactly `size` bytes.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    std::memset(p, 0xAB, 64);
    std::memset(p + size - 64, 0xCD, 64);
    EXPECT_EQ(p[63], 0xAB);
    EXPECT_EQ(p[size - 64], 0xCD);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
    // The region is gone after the first release, so its old address has to be refused.
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), FALSE);
  }
}

// Padded pixel blocks are seldom whole large pages: the region must still start on a large page
// boundary and hold exactly its bytes, tail included.
TEST(VirtualMemory, RegionsPreferringLargePagesTakeAnySize) {
  const SIZE_T large = GetLargePageMinimum();
  EXPECT_EQ(VirtualAllocPreferringLargePages(0), nullptr);
  for (const SIZE_T size : {SIZE_T{4096}, large + 64 * 1024, 2 * large + 1}) {
    auto* p = static_cast<std::uint8_t*>(VirtualAllocPreferringLargePages(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % large, 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    p[size - 1] = 0x5A;
    EXPECT_EQ(p[size - 1], 0x5A);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), FALSE);
  }
}

TEST(VirtualMemory, RefusedRequestsGiveNull) {
  const SIZE_T large = GetLargePageMinimum();
  int local = 0;
  // The first six rows each break one condition of the large-page request that succeeds in the
  // test above: size, flags, protection or address. The last asks for ordinary pages and commits
  // without reserving.
  struct Case {
    void* address;
    SIZE_T size;
    DWORD type;
    DWORD protect;
  } cases[] = {
      {nullptr, large + 4096, kCommit | MEM_LARGE_PAGES, PAGE_READWRITE},  // not whole large pages
      {nullptr, 4096, kCommit | MEM_LARGE_PAGES, PAGE_READWRITE},
      {nullptr, 0, kCommit | MEM_LARGE_PAGES, PAGE_READWRITE},
      {nullptr, large, MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE},  // large pages need both flags
      {nullptr, large, kCommit | MEM_LARGE_PAGES, 0},
      {&local, large, kCommit | MEM_LARGE_PAGES, PAGE_READWRITE},
      {nullptr, 4096, MEM_COMMIT, PAGE_READWRITE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr)
        << "size " << c.size << " type " << c.type << " protect " << c.protect;
  }
}

}  // namespace

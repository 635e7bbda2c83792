#include "core/largepages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexilo::core {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator takes the place of the C library's
#else
constexpr bool kOwnAllocator = false;
#endif

// The heap's mappings as the process's map describes them, each with its range and flags: advice
// given to a part of the heap splits it in two.
struct HeapMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string flags;
};

std::vector<HeapMapping> heapMappings() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<HeapMapping> heap;
    bool inHeap = false;
    for (std::string line; std::getline(smaps, line);) {
        if (const std::size_t dash = line.find('-'); dash != std::string::npos && line.find(' ') > dash &&
                                                     std::isxdigit(static_cast<unsigned char>(line[0]))) {
            inHeap = line.find("[heap]") != std::string::npos;
            if (inHeap) {
                heap.push_back({std::stoull(line.substr(0, dash), nullptr, 16),
                                std::stoull(line.substr(dash + 1), nullptr, 16),
                                {}});
            }
        } else if (inHeap && line.rfind("VmFlags:", 0) == 0) {
            heap.back().flags = line + ' ';
        }
    }
    return heap;
}

// The heap's mapping holding the byte at `at`, if one does.
std::optional<HeapMapping> holding(std::uintptr_t at) {
    for (const HeapMapping& m : heapMappings()) {
        if (m.start <= at && at < m.end) {
            return m;
        }
    }
    return std::nullopt;
}

// Fills a block with a pattern of its own; whether it still holds it.
void fill(unsigned char* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        block[i] = static_cast<unsigned char>(i * 7);
    }
}
bool holdsItsPattern(const unsigned char* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (block[i] != static_cast<unsigned char>(i * 7)) {
            return false;
        }
    }
    return true;
}

// Allocates a block of a few megabytes and checks that it comes from the advised heap.
void expectFromTheAdvisedHeap() {
    const std::size_t size = std::size_t{6} << 20;
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    // It may begin in the heap's first pages, below the first whole large page, left unadvised.
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::optional<HeapMapping> first = holding(at);
    const std::optional<HeapMapping> last = holding(at + size - 1);
    EXPECT_TRUE(first.has_value());
    ASSERT_TRUE(last.has_value());
    EXPECT_NE(last->flags.find(" hg "), std::string::npos) << last->flags;  // advised for large pages
    std::free(block);
}

TEST(LargePages, TheHeapHasRoomAdvisedForLargePagesAndServesLargeBlocksFromIt) {
    if (kOwnAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator keeps no heap of the C library's";
    }
    // What the heap held before is kept: the advice covers memory already in use.
    const std::size_t before = std::size_t{64} << 10;
    auto* held = static_cast<unsigned char*>(std::malloc(before));
    ASSERT_NE(held, nullptr);
    fill(held, before);
    preferLargePages();
    EXPECT_TRUE(holdsItsPattern(held, before));
    std::free(held);

    const std::vector<HeapMapping> heap = heapMappings();
    ASSERT_FALSE(heap.empty());
    EXPECT_GE(heap.back().end - heap.front().start, std::uintptr_t{128} << 20);

    // A block of a few megabytes comes from the advised heap, not from a mapping of its own, and so
    // does one that a side thread asks for.
    expectFromTheAdvisedHeap();
    std::thread side(expectFromTheAdvisedHeap);
    side.join();
}

}  // namespace
}  // namespace vexilo::core

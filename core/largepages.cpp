#include "core/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include <malloc.h>
#include <sys/mman.h>

namespace vexilo::core {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr int kHeapStep = 128 << 20;
constexpr int kMmapThreshold = 32 << 20;
constexpr int kKeptFreed = 256 << 20;

// The start and end of the heap's mapping, from the process's own map (0, 0: none).
std::pair<std::uintptr_t, std::uintptr_t> heapMapping() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() > 6 && line.compare(line.size() - 6, 6, "[heap]") == 0) {
            const std::size_t dash = line.find('-');
            return {std::stoull(line.substr(0, dash), nullptr, 16),
                    std::stoull(line.substr(dash + 1), nullptr, 16)};
        }
    }
    return {0, 0};
}

void setUpHeap() {
    // Allocations up to 32 MB come from the heap, not from a mapping of their own each (the threshold
    // otherwise starts at 128 KB), and freed memory stays for the next allocation: the heap is written
    // once and reused.
    ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    // Every thread allocates from that one heap: a thread's own arena would be a mapping of its own,
    // in small pages (the index loads on two threads, the database writes on a third).
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreed);
    ::mallopt(M_TOP_PAD, kHeapStep);
    // One allocation larger than any room the heap has left makes it grow by it and the step now, so
    // that the advice below covers the room the run will use. Only its first page is written.
    void* volatile room = std::malloc(kMmapThreshold - kLargePage);  // volatile: kept with its free
    std::free(room);
    const auto [start, end] = heapMapping();
    const std::uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (end > from) {
        ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);  // advice: no harm if refused
    }
}

}  // namespace

void preferLargePages() {
    static std::once_flag once;
    std::call_once(once, setUpHeap);
}

}  // namespace vexilo::core

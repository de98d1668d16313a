/*
 * Maps, hints and touches memory in units of 2 MB so that big buffers cost few page faults.
 * allocateLarge and freeLarge are a pair bound by one rounding rule. BulkArena takes one such
 * mapping in its constructor, hands out pieces by moving an offset under a mutex, and unmaps the
 * whole in its destructor, so no piece may be used after that.
 */
#include "base/large_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/contracts.hpp"
#include "base/parallel.hpp"

namespace rizi {
namespace {

// Rounds up, which works because the page size is a power of two: 3 MB becomes 4 MB, and 4 MB
// stays 4 MB.
std::size_t roundedToLargePages(std::size_t bytes) {
    return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

}  // namespace

void preferLargePages(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down, so a buffer from 1 MB to 7 MB hints only 2 MB to 6 MB.
    const auto first = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const auto last = (start + bytes) & ~(kLargePageBytes - 1);
    if (data == nullptr || last <= first) return;
    // Memory this process owns; a refusal (no large pages here) leaves it as it was.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void faultIn(void* data, std::size_t bytes) {
    constexpr std::size_t kSmallPageBytes = 4096;
    if (data == nullptr || bytes == 0) return;
    auto* start = static_cast<std::byte*>(data);
    parallelFor((bytes + kLargePageBytes - 1) / kLargePageBytes, 1, [&](std::size_t begin, std::size_t end) {
        const std::size_t last = std::min(bytes, end * kLargePageBytes);
        // One write per 4 KB is enough to fault a page in, and volatile keeps the compiler from
        // dropping it.
        for (std::size_t at = begin * kLargePageBytes; at < last; at += kSmallPageBytes) {
            *static_cast<volatile std::byte*>(start + at) = std::byte{0};
        }
    });
}

void* allocateLarge(std::size_t bytes) {
    RIZI_EXPECTS(bytes >= kLeastLargeAllocation);
    const std::size_t size = roundedToLargePages(bytes);
    // One large page more than needed, so a 2 MB boundary falls within; the rest is given back.
    const std::size_t mapped = size + kLargePageBytes;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    // With a size of 4 MB and a region from 5 MB to 11 MB, the block starts at 6 MB, and 1 MB is
    // unmapped at each end.
    const auto aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    if (aligned > start) (void)munmap(region, aligned - start);
    const std::size_t tail = start + mapped - (aligned + size);
    if (tail > 0) (void)munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* data = reinterpret_cast<void*>(aligned);
    (void)madvise(data, size, MADV_HUGEPAGE);
    return data;
}

void freeLarge(void* data, std::size_t bytes) noexcept {
    // The same byte count as at allocation must come in, since rounding it again gives the mapped
    // length.
    if (data != nullptr) (void)munmap(data, roundedToLargePages(bytes));
}

BulkArena::BulkArena(std::size_t bytes) {
    if (bytes < kLeastLargeAllocation) return;
    try {
        start_ = static_cast<std::byte*>(allocateLarge(bytes));
        size_ = roundedToLargePages(bytes);
    } catch (const std::bad_alloc&) {
        // Then every request goes to the heap, as it would without the arena.
    }
}

BulkArena::~BulkArena() {
    freeLarge(start_, size_);
}

void* BulkArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t at = (used_ + alignment - 1) & ~(alignment - 1);
        // Subtracting from the size, once the offset is known to be within it, avoids the overflow
        // that adding a huge request could cause.
        if (at <= size_ && bytes <= size_ - at) {
            used_ = at + bytes;
            return start_ + at;
        }
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void BulkArena::do_deallocate(void* data, std::size_t bytes, std::size_t alignment) {
    const auto* piece = static_cast<const std::byte*>(data);
    // Needs no lock, as the start and size are set only in the constructor.
    if (start_ != nullptr && piece >= start_ && piece < start_ + size_) return;  // given back with the arena
    std::pmr::new_delete_resource()->deallocate(data, bytes, alignment);
}

}  // namespace rizi

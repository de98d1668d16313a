#pragma once

// Memory for big bulk buffers, filled once and at speed (the opening of a notebook writes a few
// hundred bytes for each of its hundreds of thousands of records). Fresh memory costs a fault on
// first touch: once per 4 KB page it costs more than the filling, many times more under a
// hypervisor, but once per 2 MB large page next to nothing. The kernel backs with large pages
// only whole 2 MB pages inside a mapping that asked for them, and the heap's big blocks start
// anywhere; so a big buffer here gets a mapping of its own, starting on a 2 MB boundary and
// asking for large pages. Only a hint: where the kernel has none, this is ordinary memory.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>

namespace rizi {

inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20U;
// Smaller buffers come from the heap: a mapping of their own would waste most of its last page.
inline constexpr std::size_t kLeastLargeAllocation = std::size_t{1} << 20U;

// Asks the kernel to back the whole 2 MB pages inside [data, data + bytes) with large pages.
void preferLargePages(const void* data, std::size_t bytes);

// `items.reserve(count)`, the new storage hinted as above (of use where the storage comes from
// the heap; storage from `LargePageAllocator` is already).
template <class Vector>
void reserveLarge(Vector& items, std::size_t count) {
    items.reserve(count);
    preferLargePages(items.data(), items.capacity() * sizeof(typename Vector::value_type));
}

// Touches every page of [data, data + bytes), storage holding no objects yet, on the compute
// pool: the kernel then clears the fresh memory on many processors at once, not on the one
// thread that would first write it.
void faultIn(void* data, std::size_t bytes);

// `bytes` (at least `kLeastLargeAllocation`) in a mapping of their own, rounded up to whole large
// pages; throws std::bad_alloc when there is no memory.
[[nodiscard]] void* allocateLarge(std::size_t bytes);
// Unmaps what `allocateLarge(bytes)` gave.
void freeLarge(void* data, std::size_t bytes) noexcept;

// Storage for a container that may grow big: big buffers as above, small ones from the heap.
template <class T>
class LargePageAllocator {
public:
    using value_type = T;

    LargePageAllocator() noexcept = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>& /*other*/) noexcept {}  // NOLINT: converts as allocators do

    [[nodiscard]] T* allocate(std::size_t count) {
        if (count * sizeof(T) < kLeastLargeAllocation) return std::allocator<T>().allocate(count);
        return static_cast<T*>(allocateLarge(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept {
        if (count * sizeof(T) < kLeastLargeAllocation) return std::allocator<T>().deallocate(data, count);
        freeLarge(data, count * sizeof(T));
    }

    template <class U>
    friend bool operator==(const LargePageAllocator& /*a*/, const LargePageAllocator<U>& /*b*/) noexcept {
        return true;
    }
};

// Many medium buffers of one bulk job carved from one large-page mapping of a size known
// beforehand, so together they fault as few times as one big buffer. A request that no longer
// fits goes to the heap. Given-back pieces are reused only when the arena goes. Safe to use from
// several threads.
class BulkArena final : public std::pmr::memory_resource {
public:
    explicit BulkArena(std::size_t bytes);
    ~BulkArena() override;
    BulkArena(const BulkArena&) = delete;
    BulkArena& operator=(const BulkArena&) = delete;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* data, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::mutex mutex_;
    std::byte* start_ = nullptr;
    std::size_t size_ = 0;  // of the mapping (0: none, every request goes to the heap)
    std::size_t used_ = 0;
};

}  // namespace rizi
